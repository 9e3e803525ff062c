#!/usr/bin/env bash
# Builds the show for web browsers into build/web/ (index.html, the script, the wasm
# and the data set: a static directory any web server can serve) and serves it on
# 127.0.0.1, port 8070 unless PORT says otherwise.
# Usage: scripts/web.sh [--build-only]
# Installs what it needs first (Debian's emscripten among the packages); the first
# build also builds libopenmpt for WebAssembly, which takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=false
case "${1:-}" in
  '') ;;
  --build-only) build_only=true ;;
  *) echo "usage: scripts/web.sh [--build-only]" >&2; exit 2 ;;
esac
port=${PORT:-8070}

# The native build makes the data set that the site packages.
scripts/setup.sh release
echo "web.sh: building the web version (emscripten)"
cmake --preset web >/dev/null
cmake --build --preset web
echo "web.sh: the site is in $(pwd)/build/web"
$build_only && exit 0
exec node tools/web/serve.mjs build/web "$port"
