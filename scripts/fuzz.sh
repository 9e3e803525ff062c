#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a short bounded time, each over a
# temporary copy of its checked-in corpus, and fails when one finds a crash.
# Usage: scripts/fuzz.sh BUILD_DIR [SECONDS_EACH]
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:?usage: scripts/fuzz.sh BUILD_DIR [SECONDS_EACH]}
seconds=${2:-20}
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

# The checked-in corpus each target starts from.
corpus_of() {
  case "$1" in
    picture_*) echo tests/platform/pictures/corpus ;;
    *) echo "" ;;
  esac
}

mapfile -t targets < <(find "$build_dir" -type f -name '*_fuzz' -perm -u+x | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz.sh: no fuzz targets under $build_dir" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in "${targets[@]}"; do
  name=$(basename "$target")
  mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
  seeds=$(corpus_of "$name")
  if [ -n "$seeds" ]; then cp "$seeds"/. "$work/$name/corpus/" -R; fi
  echo "Fuzzing $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$work/$name/artifacts/" "$work/$name/corpus" >"$work/$name/log" 2>&1; then
    tail -n 60 "$work/$name/log"
    mkdir -p "$build_dir/fuzz-artifacts"
    cp -R "$work/$name/artifacts/." "$build_dir/fuzz-artifacts/"
    echo "fuzz.sh: $name failed; its inputs are in $build_dir/fuzz-artifacts" >&2
    exit 1
  fi
  grep -E '^stat::number_of_executed_units' "$work/$name/log" || true
done
echo "All fuzz targets ran without a crash."
