#!/usr/bin/env bash
# Deep-path check of the archive program: archives that each hold one entry
# 1,000 to 8,000 folders deep (a DOS path holds at most 64 characters below
# the root, so each is refused before any folder of it is made), against an
# archive of the same size with one shallow entry. Prints the time of each
# run (best of REPEATS) and its ratio to the shallow one; the cost must stay
# linear in the archive's size, so the last ratio must stay below the size
# ratio (8): the check fails (status 1) when it does not. Never run as a test.
# Usage: bash bench/deep_path_check.sh [REPEATS] (default 5); BUILD=dir picks
# the build folder (default build); SFX=program runs another archive program.
set -euo pipefail
cd "$(dirname "$0")/.."
repeats=${1:-5}
build=${BUILD:-build}
if [ -z "${SFX:-}" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j"${JOBS:-6}" --target sfx >/dev/null
    SFX=$build/sfx
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c/DEST"
printf '[drives]\nC = c\n' >"$work/machine.ini"

# deep-N.zip: one entry N folders deep; shallow-N.zip: about as many bytes, in
# the data of a shallow entry.
python3 - "$work" <<'PY'
import sys, zipfile
work = sys.argv[1]
for depth in (1000, 2000, 4000, 8000):
    with zipfile.ZipFile("%s/deep-%d.zip" % (work, depth), "w") as z:
        z.writestr("A/" * depth + "F.TXT", "deep")
    with zipfile.ZipFile("%s/shallow-%d.zip" % (work, depth), "w") as z:
        z.writestr("A/F.TXT", "x" * (2 * depth))
PY

best_time() {  # archive; prints the best wall time of REPEATS runs in seconds
    cat "$SFX" "$1" >"$work/DISK1.EXE"
    chmod 755 "$work/DISK1.EXE"
    local best=""
    for ((i = 0; i < repeats; i++)); do
        rm -rf "$work/c/DEST" && mkdir "$work/c/DEST"
        local start=$EPOCHREALTIME
        "$work/DISK1.EXE" --machine "$work/machine.ini" -o -d 'C:\DEST' >"$work/out" || true
        local end=$EPOCHREALTIME
        best=$(awk -v a="$start" -v b="$end" -v best="$best" \
            'BEGIN { t = b - a; if (best == "" || t < best) best = t; printf "%.4f", best }')
    done
    echo "$best"
}

status=0
first=""
for depth in 1000 2000 4000 8000; do
    deep=$(best_time "$work/deep-$depth.zip")
    grep -q "Refused (a path longer than DOS allows)" "$work/out" || { echo "depth $depth: not refused" >&2; status=1; }
    [ -z "$(ls -A "$work/c/DEST")" ] || { echo "depth $depth: a folder was made" >&2; status=1; }
    shallow=$(best_time "$work/shallow-$depth.zip")
    size=$(stat -c %s "$work/deep-$depth.zip")
    [ -n "$first" ] || first=$deep
    printf 'depth %5d: archive %6d bytes, %.4f s (shallow entry of the same size %.4f s), %.2f x the 1,000-deep run\n' \
        "$depth" "$size" "$deep" "$shallow" "$(awk -v a="$deep" -v b="$first" 'BEGIN { print a / b }')"
    last=$deep
done
ratio=$(awk -v a="$last" -v b="$first" 'BEGIN { printf "%.2f", a / b }')
if awk -v r="$ratio" 'BEGIN { exit !(r < 8) }'; then
    echo "8,000 deep / 1,000 deep: $ratio (linear in the archive's size: below 8)"
else
    echo "8,000 deep / 1,000 deep: $ratio: the cost grows faster than the archive (at least 8)"
    status=1
fi
exit $status
