#!/usr/bin/env bash
# Installs the dependencies, builds, lays out the demo machine and starts the
# installer full-screen on it (through tools/tarsivo-demo.sh, the same run as
# the installed package's tarsivo-demo).
# --fresh starts over with a new demo machine; --images lays its install
# disks out as diskette images and, where DOSBox is installed, ends in DOSBox
# with the DOS kernel stand-in.
set -euo pipefail
cd "$(dirname "$0")/.."
fresh=0
images=0
for argument in "$@"; do
    case "$argument" in
    --fresh) fresh=1 ;;
    --images) images=1 ;;
    -h | --help)
        echo "Usage: bash tools/demo.sh [--fresh] [--images]"
        echo "Builds the programs and runs the installer on the demo machine in build/demo."
        echo "  --fresh   start over with a new demo machine"
        echo "  --images  the install disks as 1.44 MB diskette images (build/demo-images);"
        echo "            with DOSBox installed the product's KERNEL.EXE is a DOS program"
        echo "            and the installation ends in DOSBox"
        echo "In the installer: Esc, then Y, leaves it; Ctrl-D puts the next disk into A:."
        exit 0
        ;;
    *) echo "demo.sh: unknown argument $argument (only --fresh and --images)" >&2; exit 2 ;;
    esac
done
echo "To leave the installer: Esc, then Y. To change disks: Ctrl-D."
echo "Checking the Debian packages..."
bash tools/install_packages.sh
echo "Configuring build/ ..."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
echo "Building the installer, BOOTMEND, the archive program, the disk builder and the stand-ins..."
targets=(install_program bootmend setver sfx mkdisks kernel)
[ "$images" = 1 ] && targets+=(dos_kernel disk_programs)
cmake --build build -j"$(nproc)" --target "${targets[@]}"

if [ "$images" = 0 ]; then
    demo=build/demo
    if [ "$fresh" = 1 ] || [ ! -f "$demo/machine.ini" ]; then
        bash tools/make_demo_machine.sh build "$demo"
    fi
    exec bash tools/tarsivo-demo.sh "$demo"
fi

demo=build/demo-images
if [ "$fresh" = 1 ] || [ ! -f "$demo/machine.ini" ]; then
    bash tools/make_demo_machine.sh build "$demo" --images
fi
# DOSBox shows the DOS kernel in a window; without a display it runs unseen.
if command -v dosbox >/dev/null 2>&1 && [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${SDL_VIDEODRIVER:-}" ]; then
    echo "No display: DOSBox will run without a window (SDL_VIDEODRIVER=dummy)."
    export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
fi
# The installer runs from the host, as a user starts it on a machine whose
# drive A: holds the first image: its own path is A:\INSTALL.EXE.
status=0
bash tools/tarsivo-demo.sh --installer build/install "$demo" || status=$?
for started in "$demo"/c/*/STARTED.TXT; do
    [ -f "$started" ] || continue
    echo "The DOS kernel stand-in ran in DOSBox and wrote ${started#"$demo"/c/}:"
    cat "$started"
done
exit "$status"
