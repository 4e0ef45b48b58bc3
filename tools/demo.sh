#!/usr/bin/env bash
# Installs the dependencies, builds, lays out the demo machine and starts the
# installer full-screen on it. The first run on a new machine registers the
# product with the version table and asks for a reboot; the script then
# "reboots" the demo machine and starts the installer again.
# --fresh starts over with a new demo machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_packages.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target install_program bootmend setver sfx mkdisks kernel >/dev/null

demo=build/demo
if [ "${1:-}" = "--fresh" ] || [ ! -d "$demo" ]; then
    bash tools/make_demo_machine.sh build "$demo"
fi
installer="$demo/disks/disk1/INSTALL.EXE"
first_run=0
[ -e "$demo/c/BOOTMEND.TRV" ] || first_run=1
status=0
"$installer" --machine "$demo/machine.ini" || status=$?
if [ "$first_run" = 1 ] && [ "$(head -c 1 "$demo/c/BOOTMEND.TRV" 2>/dev/null)" = "C" ]; then
    echo "Rebooting the demo machine..."
    sleep 1
    "$installer" --machine "$demo/machine.ini" || status=$?
fi
exit "$status"
