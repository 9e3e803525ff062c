#!/usr/bin/env bash
# Sets everything up, builds the presentation and its data, and runs it from the
# directory that holds data/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh release
cd build/release
exec ./src/driver/vantrelle "$@"
