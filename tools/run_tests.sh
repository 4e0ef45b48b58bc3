#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test: once in a normal
# build and once under AddressSanitizer and UndefinedBehaviorSanitizer. A
# Release build with GCC and a build with clang only compile (with their
# unit tests), so that a warning only -O3 or only one compiler shows fails
# the run. Warnings are errors in all of them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_packages.sh
jobs=$(nproc)

# configure_and_build NAME FOLDER [CMAKE ARGUMENTS...]
configure_and_build() {
    local name=$1 folder=$2
    shift 2
    echo "=== $name: $folder"
    cmake -S . -B "$folder" -DWARNINGS_AS_ERRORS=ON "$@" >/dev/null
    cmake --build "$folder" -j"$jobs"
}

configure_and_build "normal build" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j"$jobs"

configure_and_build "sanitizers" build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON
ASAN_OPTIONS=abort_on_error=0:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

configure_and_build "Release with GCC" build-release -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++
build-release/tests/unit_tests --gtest_brief=1

configure_and_build "clang" build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++
build-clang/tests/unit_tests --gtest_brief=1

# The fuzz targets, a few seconds each, so that they keep building and running.
if command -v clang++ >/dev/null 2>&1; then
    bash tools/run_fuzzers.sh 5
fi

echo "=== all runs passed"
