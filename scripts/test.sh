#!/usr/bin/env bash
# Sets everything up and runs the whole test suite: the optimised build, the same
# suite under AddressSanitizer + UndefinedBehaviorSanitizer, the threading tests
# under ThreadSanitizer, and the fuzz targets for a short bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

# Tests that start the real program either ask SDL for its dummy drivers or start an
# X server of their own (Xvfb); none needs a display or a sound card.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1"

scripts/setup.sh release asan tsan fuzz

ctest --preset release
ctest --preset asan
ctest --preset tsan

if [ -x scripts/fuzz.sh ]; then
  scripts/fuzz.sh build/fuzz
fi
echo "All test stages passed."
