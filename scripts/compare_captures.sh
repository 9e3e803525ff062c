#!/usr/bin/env bash
# Captures the whole show with two builds, each from its own build directory and with
# its own generated data, and fails unless the data sets, every frame, the audio and the
# listings are byte for byte the same. The show's arithmetic must not depend on the
# compiler flags or the processor a build was made for.
# Usage: scripts/compare_captures.sh REFERENCE_BUILD_DIR OTHER_BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."

usage="usage: scripts/compare_captures.sh REFERENCE_BUILD_DIR OTHER_BUILD_DIR"
reference=${1:?$usage}
other=${2:?$usage}
for build in "$reference" "$other"; do
  if [ ! -x "$build/tools/capture/vantrelle-capture" ] || [ ! -d "$build/data" ]; then
    echo "compare_captures.sh: $build has no capture tool or no data set; build it first" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One line per file under a directory: its checksum and its name, sorted by name.
checksums() {
  (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
}

# Captures the whole show with the build in $1 and keeps only the checksums of what the
# capture wrote, so that no more than one capture is on disk at a time.
capture_checksums() {
  local build=$1 list=$2
  rm -rf "$work/capture"
  echo "Capturing the whole show with $build"
  (cd "$build" && ./tools/capture/vantrelle-capture --output "$work/capture" --quiet)
  checksums "$work/capture" > "$list"
  rm -rf "$work/capture"
}

# The names whose checksums differ between two lists (or that only one list has).
differing() {
  diff <(sed 's/^[0-9a-f]*  //' "$1" | sort) <(sed 's/^[0-9a-f]*  //' "$2" | sort) >/dev/null || {
    echo "(the two sets of files differ in their names)"
  }
  join -1 2 -2 2 -o 0,1.1,2.1 <(sort -k 2 "$1") <(sort -k 2 "$2") | awk '$2 != $3 { print $1 }'
}

checksums "$reference/data" > "$work/reference-data"
checksums "$other/data" > "$work/other-data"
if ! cmp -s "$work/reference-data" "$work/other-data"; then
  echo "compare_captures.sh: the data sets of $reference and $other differ:" >&2
  differing "$work/reference-data" "$work/other-data" | sed 's|^\./|  data/|' >&2
  exit 1
fi

capture_checksums "$reference" "$work/reference-capture"
capture_checksums "$other" "$work/other-capture"
if ! cmp -s "$work/reference-capture" "$work/other-capture"; then
  differing "$work/reference-capture" "$work/other-capture" > "$work/differing"
  frames=$(grep -c 'frame-.*\.png$' "$work/differing" || true)
  total=$(grep -c 'frame-.*\.png$' "$work/reference-capture" || true)
  echo "compare_captures.sh: the captures of $reference and $other differ:" >&2
  echo "  $frames of $total frames differ, the first of them:" >&2
  grep 'frame-.*\.png$' "$work/differing" | head -n 5 | sed 's|^\./|    |' >&2
  grep -v 'frame-.*\.png$' "$work/differing" | sed 's|^\./|  and |' >&2
  exit 1
fi
echo "The captures of $reference and $other are identical: $(grep -c 'frame-.*\.png$' "$work/reference-capture") frames, the audio and the listings."
