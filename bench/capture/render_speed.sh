#!/usr/bin/env bash
# Speed of the capture tool's render thread beside the show alone, both pinned to one
# processor: the capture with all of its writer threads on that processor too, so that
# only what the render thread itself does is counted, whatever it hands on. Each run
# prints the capture's "rendered at" figure, the show alone (show_alone: the same
# presentation on the offline back-end with no sinks) and the one over the other.
# Usage: bench/capture/render_speed.sh [BUILD_DIR [RUNS [CPU]]]
#   BUILD_DIR  a build with the capture tool, show_alone and data/ (default build/release)
#   RUNS       whole-show runs of each (default 3)
#   CPU        the processor to pin to (default the last one)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/release}
runs=${2:-3}
cpu=${3:-$(($(nproc) - 1))}
capture=$build/tools/capture/vantrelle-capture
show=$build/bench/capture/show_alone
if [ ! -x "$capture" ] || [ ! -x "$show" ] || [ ! -d "$build/data" ]; then
  echo "render_speed.sh: $build has no capture tool, no show_alone or no data set; build it first" >&2
  exit 1
fi
build=$(cd "$build" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The number before the "x" that follows $2 in the line $1.
speed_after() {
  sed -n "s/.*$2 \\([0-9.]*\\)x.*/\\1/p" <<<"$1"
}

echo "pinned to processor $cpu; load before: $(uptime | sed 's/.*load average: //')"
for run in $(seq "$runs"); do
  show_line=$(cd "$build" && taskset -c "$cpu" ./bench/capture/show_alone)
  capture_line=$(cd "$build" && taskset -c "$cpu" ./tools/capture/vantrelle-capture --output "$work/capture" 2>&1 |
    tail -n 1)
  rm -rf "$work/capture"
  show_speed=$(speed_after "$show_line" "thread time:")
  capture_speed=$(speed_after "$capture_line" "rendered at")
  if [ -z "$show_speed" ] || [ -z "$capture_speed" ]; then
    echo "render_speed.sh: unexpected output:" >&2
    printf '  %s\n  %s\n' "$show_line" "$capture_line" >&2
    exit 1
  fi
  awk -v run="$run" -v c="$capture_speed" -v s="$show_speed" 'BEGIN {
    printf "run %d: capture rendered at %6.1fx, show alone %6.1fx real time: the capture %.3f of the show alone\n",
      run, c, s, c / s }'
done
echo "load after: $(uptime | sed 's/.*load average: //')"
