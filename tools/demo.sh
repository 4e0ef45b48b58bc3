#!/usr/bin/env bash
# Installs the dependencies, builds, lays out the demo machine and starts the
# installer full-screen on it (through tools/tarsivo-demo.sh, the same run as
# the installed package's tarsivo-demo).
# --fresh starts over with a new demo machine.
set -euo pipefail
cd "$(dirname "$0")/.."
fresh=0
for argument in "$@"; do
    case "$argument" in
    --fresh) fresh=1 ;;
    -h | --help)
        echo "Usage: bash tools/demo.sh [--fresh]"
        echo "Builds the programs and runs the installer on the demo machine in build/demo."
        echo "  --fresh  start over with a new demo machine"
        echo "In the installer: Esc, then Y, leaves it; Ctrl-D puts the next disk into A:."
        exit 0
        ;;
    *) echo "demo.sh: unknown argument $argument (only --fresh)" >&2; exit 2 ;;
    esac
done
echo "To leave the installer: Esc, then Y. To change disks: Ctrl-D."
echo "Checking the Debian packages..."
bash tools/install_packages.sh
echo "Configuring build/ ..."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
echo "Building the installer, BOOTMEND, the archive program, the disk builder and the stand-ins..."
cmake --build build -j"$(nproc)" --target install_program bootmend setver sfx mkdisks kernel

demo=build/demo
if [ "$fresh" = 1 ] || [ ! -d "$demo" ]; then
    bash tools/make_demo_machine.sh build "$demo"
fi
exec bash tools/tarsivo-demo.sh "$demo"
