#!/usr/bin/env bash
# Builds the fuzz targets (libFuzzer, clang, ASan and UBSan) in build-fuzz and
# runs each for SECONDS (default 60), PARALLEL targets at a time (default
# half the processors). Corpora grow in build-fuzz/corpus/<target>; a finding
# is kept as build-fuzz/findings/<target>-crash-... and fails the script.
#
#     bash tools/run_fuzzers.sh [SECONDS] [PARALLEL]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
parallel=${2:-$(( ($(nproc) + 1) / 2 ))}
CXX=clang++ cmake -S . -B build-fuzz -DFUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$parallel" >/dev/null
# The targets write their temporary machines often; memory is quicker than a disk.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
mkdir -p build-fuzz/findings build-fuzz/logs

# Seeds from the demo machine, where a target reads such a file: its own
# files, and the install description and disk identity that the disk builder
# writes for its disks. A seed that is not there is an error, not a target
# that starts from nothing.
seed() {
    [ -f "$2" ] || { echo "run_fuzzers.sh: the seed of $1, $2, is missing" >&2; exit 1; }
    mkdir -p "build-fuzz/corpus/$1"
    cp "$2" "build-fuzz/corpus/$1/seed-$(basename "$2")"
}
seed_disks=build-fuzz/seed-disks
build-fuzz/mkdisks --layout examples/demo/layout --product examples/demo/product --sfx build-fuzz/sfx \
    --install build-fuzz/install --bootmend build-fuzz/bootmend --out "$seed_disks" >/dev/null
seed install_description "$seed_disks/disk1/INSTALL.INI"
seed version_id "$seed_disks/disk1/VERSION.ID"
rm -rf "$seed_disks"
seed bootmend_config examples/demo/c/CONFIG.SYS
seed machine_profile examples/demo/machine.ini
# A diskette made by dosfstools and mtools for the FAT reader: its size in
# four bytes, then its first 8 KB (boot sector, FATs, root, first clusters).
fat_seed=build-fuzz/corpus/fat_image/seed-160k
if [ ! -f "$fat_seed" ] && command -v mcopy >/dev/null 2>&1 &&
   { command -v mkfs.fat || [ -x /usr/sbin/mkfs.fat ] || [ -x /sbin/mkfs.fat ]; } >/dev/null 2>&1; then
    mkdir -p build-fuzz/corpus/fat_image
    image=$(mktemp)
    rm -f "$image"
    PATH=$PATH:/usr/sbin:/sbin mkfs.fat -C "$image" 160 -s 1 -r 64 -M 0xFE -g 1/8 -n SEED >/dev/null
    export MTOOLS_SKIP_CHECK=1
    mmd -i "$image" ::SUB
    printf 'seed file\r\n' | mcopy -i "$image" - ::SUB/SEED.TXT
    head -c 3000 /dev/urandom | mcopy -i "$image" - ::DATA.BIN
    { printf '\000\200\002\000'; head -c 8192 "$image"; } >"$fat_seed"
    rm -f "$image"
fi
[ -f "$fat_seed" ] || echo "run_fuzzers.sh: no mkfs.fat or mtools: fat_image starts without a seed diskette" >&2

targets=$(cd build-fuzz/tests/fuzz && ls -- *_fuzz | sed 's/_fuzz$//')
printf '%s\n' $targets | xargs -P "$parallel" -I{} sh -c '
    mkdir -p build-fuzz/corpus/{}
    build-fuzz/tests/fuzz/{}_fuzz -max_total_time='"$seconds"' -print_final_stats=1 \
        -artifact_prefix=build-fuzz/findings/{}- build-fuzz/corpus/{} >build-fuzz/logs/{}.log 2>&1
    status=$?
    runs=$(grep -o "stat::number_of_executed_units: *[0-9]*" build-fuzz/logs/{}.log | grep -o "[0-9]*$")
    speed=$(grep -o "stat::average_exec_per_sec: *[0-9]*" build-fuzz/logs/{}.log | grep -o "[0-9]*$")
    if [ $status -eq 0 ]; then echo "{}: ${runs:-?} runs, ${speed:-?}/s, no finding"
    else echo "{}: FINDING (status $status), see build-fuzz/logs/{}.log"; fi
    exit $status'
