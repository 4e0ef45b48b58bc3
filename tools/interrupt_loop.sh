#!/usr/bin/env bash
# Runs the interruption tests with many more runs than CI: each installation
# (fresh, replace, replace with a TULO.INI reset, new directory) interrupted
# RUNS times at random moments and run again, and every failed write of the
# installer with each of the three failures. Prints the counts each test saw.
#
#   bash tools/interrupt_loop.sh [RUNS] [SEED] [BUILD]     (default 200 1 build)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200}
seed=${2:-1}
build=${3:-build}
if [ ! -x "$build/tests/e2e_tests" ]; then
    echo "no $build/tests/e2e_tests: build first (cmake -S . -B $build && cmake --build $build)" >&2
    exit 2
fi
status=0
INTERRUPT_RUNS=$runs INTERRUPT_SEED=$seed "$build/tests/e2e_tests" \
    --gtest_filter='each_installation/rerun.*:each_write/failed_write.*' --gtest_brief=1 \
    > "$build/interrupt_loop.log" 2>&1 || status=$?
grep -E '^\[ (interruptions|fault runs) \]|FAILED' "$build/interrupt_loop.log" || true
echo "full output: $build/interrupt_loop.log"
exit $status
