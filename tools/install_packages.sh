#!/usr/bin/env bash
# Installs the Debian packages that the build, the demo and the tests need.
set -euo pipefail
packages=(cmake make g++ clang libncurses-dev libgtest-dev libgmock-dev libarchive-dev tmux zip unzip python3)
missing=()
for package in "${packages[@]}"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
