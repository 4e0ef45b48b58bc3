#!/usr/bin/env bash
# Installs the Debian packages that the build, the demo, the package check
# and the tests need.
set -euo pipefail
packages=(cmake make g++ clang libncurses-dev libgtest-dev libgmock-dev libarchive-dev tmux zip unzip python3
          dpkg-dev man-db groff-base file lintian
          mtools dosfstools dosbox nasm p7zip-full libarchive-tools)
missing=()
for package in "${packages[@]}"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing Debian packages: ${missing[*]}"
# env inside sudo: sudo would drop DEBIAN_FRONTEND from the environment.
if ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q ||
   ! "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"; then
    cat >&2 <<TEXT
The packages could not be installed: ${missing[*]}
Without a network, or without the right to install, install them by another
way (from a local mirror or a Debian installation medium, or ask who runs
this machine), then run this command again. With only cmake, g++ and
libncurses-dev present, the programs build without the tests:
    cmake -S . -B build -DBUILD_TESTING=OFF && cmake --build build
TEXT
    exit 1
fi
