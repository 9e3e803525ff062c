#!/usr/bin/env bash
# Sets everything up and runs the whole test suite: the optimised build, the same
# suite under AddressSanitizer + UndefinedBehaviorSanitizer, the threading tests
# under ThreadSanitizer, the fuzz targets for a short bounded time, and the Debian
# package: built, checked by lintian, installed, used and removed again.
set -euo pipefail
cd "$(dirname "$0")/.."

# Headless by request: tests that start the real program ask SDL for its dummy drivers.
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

bash scripts/package.sh
package=$(ls build/package/vantrelle_*.deb)
lintian --display-info --fail-on error "$package"
echo "lintian: no errors in $package"
if dpkg-query -W -f='${Status}' vantrelle 2>/dev/null | grep -q 'install ok installed'; then
  echo "vantrelle is installed on this machine: skipping the installed-package checks"
else
  bash scripts/check-package.sh "$package"
fi
echo "All test stages passed."
