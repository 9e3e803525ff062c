#!/usr/bin/env bash
# Builds the Debian package build/package/vantrelle_<version>_<arch>.deb: an optimised
# build for /usr with Debian's hardening flags, installed and packed by CPack, which
# computes the dependencies from the libraries the programs link.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { dpkg-buildflags --get "$1"; }
cmake --preset package \
  -DCMAKE_C_FLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build --preset package

rm -f build/package/vantrelle_*.deb
(cd build/package && cpack -G DEB >/dev/null)
package=(build/package/vantrelle_*.deb)
if [ ! -f "${package[0]}" ]; then
  echo "package.sh: cpack made no package" >&2
  exit 1
fi
echo "Built ${package[0]}"
