#!/usr/bin/env bash
# Lays out a demo machine from examples/demo: the install disks, built by
# mkdisks from the demo product (with the build's kernel stand-in as
# KERNEL.EXE), and drive C: with DOS and its SETVER program.
# Usage: make_demo_machine.sh BUILD_DIR TARGET_DIR
# (command -p: coreutils install, not the installer when a build folder is on PATH)
set -euo pipefail
build=$1
target=$2
here=$(cd "$(dirname "$0")/.." && pwd)
for program in install bootmend setver sfx mkdisks; do
    if [ ! -x "$build/$program" ]; then
        echo "make_demo_machine.sh: $build/$program is missing; build it first" >&2
        exit 1
    fi
done
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -R "$here/examples/demo/product/." "$stage/"
if [ -x "$build/kernel" ]; then
    command -p install -m 755 "$build/kernel" "$stage/KERNEL.EXE"
else
    echo "make_demo_machine.sh: no kernel stand-in in $build; the product has no KERNEL.EXE" >&2
fi
rm -rf "$target"
mkdir -p "$target"
cp "$here/examples/demo/machine.ini" "$target/"
cp -R "$here/examples/demo/c" "$target/c"
"$build/mkdisks" --layout "$here/examples/demo/layout" --product "$stage" --sfx "$build/sfx" \
    --install "$build/install" --bootmend "$build/bootmend" --out "$target/disks" >/dev/null
mkdir -p "$target/c/DOS"
command -p install -m 755 "$build/setver" "$target/c/DOS/SETVER.EXE"
echo "Demo machine in $target"
