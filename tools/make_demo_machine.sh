#!/usr/bin/env bash
# Lays out a demo machine from examples/demo: the install disks, built by
# mkdisks from the demo product (with the build's kernel stand-in as
# KERNEL.EXE), and drive C: with DOS and its SETVER program.
# With --images the disks are 1.44 MB diskette images (mkdisks --images,
# with the build's stripped programs); where DOSBox is installed, the
# product's KERNEL.EXE is then the DOS kernel stand-in, so that the
# installation ends in DOSBox.
# TARGET_DIR must be new, empty or a demo machine laid out before (it holds
# the marker of demo_folder.sh); one that holds anything else is refused.
# Usage: make_demo_machine.sh BUILD_DIR TARGET_DIR [--images]
# (command -p: coreutils install, not the installer when a build folder is on PATH)
set -euo pipefail
build=$1
target=$2
images=0
[ "${3:-}" = --images ] && images=1
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tools/demo_folder.sh
. "$here/tools/demo_folder.sh"
needed=(install bootmend setver sfx mkdisks)
[ "$images" = 1 ] && needed+=(dos_kernel disk-programs/INSTALL.EXE disk-programs/BOOTMEND.EXE disk-programs/KERNEL.EXE)
for program in "${needed[@]}"; do
    if [ ! -x "$build/$program" ] && [ ! -f "$build/$program" ]; then
        echo "make_demo_machine.sh: $build/$program is missing; build it first" >&2
        exit 1
    fi
done
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -R "$here/examples/demo/product/." "$stage/"
if [ "$images" = 1 ] && command -v dosbox >/dev/null 2>&1; then
    "$build/dos_kernel" "$stage/KERNEL.EXE"
elif [ "$images" = 1 ]; then
    echo "make_demo_machine.sh: no DOSBox: the product gets the host kernel stand-in" >&2
    command -p install -m 755 "$build/disk-programs/KERNEL.EXE" "$stage/KERNEL.EXE"
elif [ -x "$build/kernel" ]; then
    command -p install -m 755 "$build/kernel" "$stage/KERNEL.EXE"
else
    echo "make_demo_machine.sh: no kernel stand-in in $build; the product has no KERNEL.EXE" >&2
fi
demo_folder_start_over make_demo_machine.sh "$target" || exit 1
cp -R "$here/examples/demo/c" "$target/c"
if [ "$images" = 1 ]; then
    # The same machine, its drive A: holding the images.
    sed 's#disks/disk\([0-9]*\)#disks/disk\1.img#g' "$here/examples/demo/machine.ini" >"$target/machine.ini"
    "$build/mkdisks" --images --layout "$here/examples/demo/layout" --product "$stage" \
        --install "$build/disk-programs/INSTALL.EXE" --bootmend "$build/disk-programs/BOOTMEND.EXE" \
        --out "$target/disks" >/dev/null
else
    cp "$here/examples/demo/machine.ini" "$target/"
    "$build/mkdisks" --layout "$here/examples/demo/layout" --product "$stage" --sfx "$build/sfx" \
        --install "$build/install" --bootmend "$build/bootmend" --out "$target/disks" >/dev/null
fi
mkdir -p "$target/c/DOS"
command -p install -m 755 "$build/setver" "$target/c/DOS/SETVER.EXE"
echo "Demo machine in $target"
