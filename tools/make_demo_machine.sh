#!/usr/bin/env bash
# Lays out a demo machine from examples/demo: the install disks with the
# built programs on disk 1, and drive C: with DOS and its SETVER program.
# Usage: make_demo_machine.sh BUILD_DIR TARGET_DIR
# (command -p: coreutils install, not the installer when a build folder is on PATH)
set -euo pipefail
build=$1
target=$2
here=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$target"
mkdir -p "$target"
cp -R "$here/examples/demo/." "$target/"
command -p install -m 755 "$build/install" "$target/disks/disk1/INSTALL.EXE"
command -p install -m 755 "$build/bootmend" "$target/disks/disk1/BOOTMEND.EXE"
mkdir -p "$target/c/DOS"
command -p install -m 755 "$build/setver" "$target/c/DOS/SETVER.EXE"
echo "Demo machine in $target"
