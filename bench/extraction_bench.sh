#!/usr/bin/env bash
# Extraction benchmark: a generated product of 3 disks, about 2,000 files and
# 20 MB (24 MB on disk; text and incompressible data in nested folders),
# installed headless by the real installer with a key script. In the same
# run, several times, interleaved: `cp -r` of the unpacked tree into an empty
# folder, the three archive programs started by hand, and `unzip -o -d` of the
# same archives. Prints each run, the medians and the best times, and the two
# ratios with their goals: installer / cp -r (at most 1.30) and installer /
# archive programs alone (at most 1.10).
# Usage: bash bench/extraction_bench.sh [REPEATS] (default 7); BUILD=dir picks
# the build folder (default build); JOBS=n the build's parallel jobs (default 6).
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-7}
build=${BUILD:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${JOBS:-6}" --target install_program bootmend sfx mkdisks >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The product and its layout: three disks, each with one archive of a third
# of the top folders.
python3 - "$work" <<'PY'
import os, random, sys
work = sys.argv[1]
rng = random.Random(1994)
words = ("tarsivo tulo kernel driver message folder archive install disk system "
         "account address modem serial printer screen window mouse state").split()
total = 0
for i in range(2000):
    folder = os.path.join(work, "product", "DIR%02d" % (i % 24), "SUB%d" % (i // 24 % 4))
    if i % 5 == 0:
        folder = os.path.join(folder, "DEEP")
    os.makedirs(folder, exist_ok=True)
    if i % 5 < 3:
        lines, size = [], rng.randint(1000, 10000)
        while size > 0:
            line = " ".join(rng.choice(words) for _ in range(rng.randint(4, 12)))
            lines.append(line)
            size -= len(line) + 2
        data = ("\r\n".join(lines) + "\r\n").encode()
        name = "F%04d.TXT" % i
    else:
        data = rng.randbytes(rng.randint(2000, 32000))
        name = "F%04d.DAT" % i
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    total += len(data)
layout = ["[product]", "name = Benchmark", "version = 1.0", "version key = version",
          "version section = bench", "directory = \\BENCH", "suggested directory = \\BENCH2",
          "suite directory = \\ZELWYN", "batch file = BENCH.BAT", "time = 5 minutes",
          "state files = STATE\\*.STA", "startup = BENCH", "phone = 555-0100",
          "phone abroad = 555-0199", "files = 30", "buffers = 20"]
for disk in range(3):
    layout += ["[disk]", "name = Benchmark Disk %d" % (disk + 1), "capacity = 100000000",
               "archive = DISK%d.EXE" % (disk + 1)]
    layout += ["file = DIR%02d" % top for top in range(disk * 8, disk * 8 + 8)]
with open(os.path.join(work, "layout"), "w") as f:
    f.write("\n".join(layout) + "\n")
print("product: 2000 files, %d bytes" % total)
PY

"$build/mkdisks" --layout "$work/layout" --product "$work/product" --sfx "$build/sfx" \
    --install "$build/install" --bootmend "$build/bootmend" --out "$work/disks" >/dev/null
# The archive program's writers follow the cores it may run on, so the ratios do too.
echo "cores: $(nproc) usable of $(nproc --all)"
ls -l "$work"/disks/disk*/DISK*.EXE | awk '{ printf "archive: %s %d bytes\n", $NF, $5 }' | sed "s|$work/||"

machine=$work/machine
mkdir -p "$machine/c"
ln -s "$work/disks" "$machine/disks"
printf '[machine]\ndos = 6.22\nfloppies = 1\ncwd = A:\\\n[drives]\nA = disks/disk1, disks/disk2, disks/disk3\nC = c\n' \
    >"$machine/machine.ini"
printf 'FILES=30\r\nBUFFERS=20\r\n' >"$machine/c/CONFIG.SYS"
printf 'Complete' >"$machine/c/BOOTMEND.TRV"
# Not installed before, no suite, drive C:, the default directory, two disk changes.
echo "Enter Enter Enter Enter Enter swap Enter swap Enter" >"$machine/keys"

now() { echo "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", b - a }'; }

install_run() {  # prints the seconds
    rm -rf "$machine/c/BENCH"
    local start end status=0
    start=$(now)
    "$work/disks/disk1/INSTALL.EXE" --machine "$machine/machine.ini" --keys "$machine/keys" --headless \
        >/dev/null 2>"$work/install.err" || status=$?
    end=$(now)
    # The key script ends at the next wait for a key (status 3).
    if [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; then
        echo "installer failed with status $status" >&2
        cat "$work/install.err" >&2
        exit 1
    fi
    elapsed "$start" "$end"
}

copy_run() {  # cp -r of the unpacked tree into an empty folder of the same drive
    rm -rf "$machine/c/COPY"
    local start end
    start=$(now)
    cp -r "$work/product" "$machine/c/COPY"
    end=$(now)
    elapsed "$start" "$end"
}

unzip_run() {
    rm -rf "$work/unzipped"
    mkdir "$work/unzipped"
    local start end
    start=$(now)
    for disk in 1 2 3; do
        unzip -q -o -d "$work/unzipped" "$work/disks/disk$disk/DISK$disk.EXE" >/dev/null
    done
    end=$(now)
    elapsed "$start" "$end"
}

sfx_run() {  # the three archive programs started by hand, without the installer
    rm -rf "$machine/c/ALONE"
    mkdir "$machine/c/ALONE"
    local start end
    start=$(now)
    for disk in 1 2 3; do
        "$work/disks/disk$disk/DISK$disk.EXE" --machine "$machine/machine.ini" -o -d 'C:\ALONE' >/dev/null
    done
    end=$(now)
    elapsed "$start" "$end"
}

check_tree() {  # the files are the product's, byte for byte
    if diff -rq "$work/product" "$1" | grep -v "^Only in $1" >&2; then
        echo "$1 differs from the product" >&2
        exit 1
    fi
    local count
    count=$(find "$1" -type f -name 'F*' | wc -l)
    [ "$count" -eq 2000 ] || { echo "$count product files in $1, not 2000" >&2; exit 1; }
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

install_times=() copy_times=() alone_times=() unzip_times=() copy_ratios=() alone_ratios=()
for ((run = 1; run <= repeats; run++)); do
    c=$(copy_run)
    check_tree "$machine/c/COPY"
    a=$(sfx_run)
    check_tree "$machine/c/ALONE"
    i=$(install_run)
    check_tree "$machine/c/BENCH"
    u=$(unzip_run)
    check_tree "$work/unzipped"
    printf 'run %d: installer %.3f s, cp -r %.3f s, archive programs alone %.3f s, unzip %.3f s; installer / cp -r %s, installer / archive programs %s\n' \
        "$run" "$i" "$c" "$a" "$u" "$(ratio "$i" "$c")" "$(ratio "$i" "$a")"
    install_times+=("$i") copy_times+=("$c") alone_times+=("$a") unzip_times+=("$u")
    copy_ratios+=("$(ratio "$i" "$c")") alone_ratios+=("$(ratio "$i" "$a")")
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
least() { printf '%s\n' "$@" | sort -g | head -1; }
most() { printf '%s\n' "$@" | sort -g | tail -1; }
mi=$(median "${install_times[@]}") mc=$(median "${copy_times[@]}") ma=$(median "${alone_times[@]}")
bi=$(least "${install_times[@]}") bc=$(least "${copy_times[@]}") ba=$(least "${alone_times[@]}")
printf 'median of %d runs: installer %.3f s, cp -r %.3f s, archive programs alone %.3f s, unzip -o -d %.3f s\n' \
    "$repeats" "$mi" "$mc" "$ma" "$(median "${unzip_times[@]}")"
printf 'best of %d runs: installer %.3f s, cp -r %.3f s, archive programs alone %.3f s\n' "$repeats" "$bi" "$bc" "$ba"
printf 'installer / cp -r: median %s, best %s, runs %s to %s (goal <= 1.30)\n' \
    "$(ratio "$mi" "$mc")" "$(ratio "$bi" "$bc")" "$(least "${copy_ratios[@]}")" "$(most "${copy_ratios[@]}")"
printf 'installer / archive programs alone: median %s, best %s, runs %s to %s (goal <= 1.10)\n' \
    "$(ratio "$mi" "$ma")" "$(ratio "$bi" "$ba")" "$(least "${alone_ratios[@]}")" "$(most "${alone_ratios[@]}")"
