#!/usr/bin/env bash
# Sets everything up and runs the whole test suite: the optimised build, a whole-show
# capture of the build for x86-64-v3 processors against the optimised build's, the same
# suite under AddressSanitizer + UndefinedBehaviorSanitizer, the threading tests under
# ThreadSanitizer, the web build (under Node and in headless Chromium), the fuzz targets
# for a short bounded time, and the Debian package:
# built, checked by lintian, installed, used and removed again.
set -euo pipefail
cd "$(dirname "$0")/.."

# Tests that start the real program either ask SDL for its dummy drivers or start an
# X server of their own (Xvfb); none needs a display or a sound card.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1"

scripts/setup.sh release asan tsan fuzz

# Runs one preset's tests, as many at once as the machine has processors (or as the
# second argument says), with a TMPDIR of the stage's own: tests write only there and
# remove what they write, so it must be empty afterwards.
run_tests() {
  local preset=$1 jobs=${2:-$(nproc)} scratch
  scratch=$(mktemp -d)
  if ! TMPDIR=$scratch ctest --preset "$preset" -j "$jobs"; then
    rm -rf "$scratch"
    exit 1
  fi
  if [ -n "$(ls -A "$scratch")" ]; then
    echo "The $preset tests left files in their TMPDIR:" >&2
    ls -A "$scratch" | head -n 20 >&2
    rm -rf "$scratch"
    exit 1
  fi
  rm -rf "$scratch"
}

run_tests release

# A distribution may build for x86-64-v3 (AVX2, FMA and the rest); the show it captures
# must be the release build's, frame for frame. Only a processor that can run such code
# can make the comparison.
v3_flags=(avx avx2 bmi1 bmi2 f16c fma abm movbe xsave)
missing_flags=()
for flag in "${v3_flags[@]}"; do
  grep -qw "$flag" /proc/cpuinfo || missing_flags+=("$flag")
done
if [ ${#missing_flags[@]} -eq 0 ]; then
  scripts/setup.sh x86-64-v3
  scripts/compare_captures.sh build/release build/x86-64-v3
else
  echo "Skipping the x86-64-v3 capture comparison: this processor cannot run x86-64-v3 code (it lacks ${missing_flags[*]})."
fi

# The web build: its frames under Node against the native capture tool's, and the
# page in headless Chromium (one at a time: the browser test measures speed).
bash scripts/web.sh --build-only
run_tests web 1

run_tests asan
run_tests tsan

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
