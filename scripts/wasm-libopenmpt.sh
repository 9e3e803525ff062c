#!/usr/bin/env bash
# Builds libopenmpt for WebAssembly from Debian's own source package, the same version
# as the native libopenmpt-dev, so the web build plays the module with the same engine.
# The source comes through apt with a source list kept in the build tree (the machine's
# apt configuration is left as it is), and the built library is cached there: a second
# run with the same version and flags does nothing.
# Usage: scripts/wasm-libopenmpt.sh [TOOLCHAIN_DIR]   (default: build/toolchain)
# Result: TOOLCHAIN_DIR/libopenmpt-wasm/{include,lib/libopenmpt.a}
set -euo pipefail
cd "$(dirname "$0")/.."

toolchain=$(realpath -m "${1:-build/toolchain}")
prefix=$toolchain/libopenmpt-wasm
apt_dir=$toolchain/apt
source_dir=$toolchain/libopenmpt-source
# Exceptions on: libopenmpt reports a module it cannot read by throwing, and the
# module engine catches that at the platform boundary.
cflags="-O2"
cxxflags="-O2 -fexceptions"

say() { echo "wasm-libopenmpt: $*"; }
fail() { echo "wasm-libopenmpt: $*" >&2; exit 1; }

command -v emconfigure >/dev/null || fail "emconfigure not found (install Debian's emscripten package)"
# Debian's emscripten runs its JavaScript tools with the Node modules Debian ships.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

version=$(dpkg-query -W -f='${Version}' libopenmpt-dev 2>/dev/null || true)
stamp="version=${version:-any} cflags=$cflags cxxflags=$cxxflags"
if [ -f "$prefix/lib/libopenmpt.a" ] && [ "$(cat "$prefix/.stamp" 2>/dev/null)" = "$stamp" ]; then
  say "cached in $prefix"
  exit 0
fi

# A deb-src entry for every Debian entry of the machine's own sources (those whose
# suite is this release's), in a list of our own.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || fail "cannot tell the Debian release from /etc/os-release"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
sources=$apt_dir/sources.list
: > "$sources"
shopt -s nullglob
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$file" ] || continue
  awk -v codename="$codename" '
    $1 == "deb" {
      options = ""; i = 2
      if ($2 ~ /^\[/) { while (i <= NF) { options = options " " $i; if ($i ~ /\]$/) break; i++ } ; i++ }
      uri = $(i); suite = $(i + 1)
      if (suite != codename && index(suite, codename "-") != 1) next
      line = "deb-src" options " " uri " " suite
      for (j = i + 2; j <= NF; j++) line = line " " $j
      print line
    }' "$file" >> "$sources"
done
deb822=$apt_dir/sources.sources
: > "$deb822"
for file in /etc/apt/sources.list.d/*.sources; do
  awk -v codename="$codename" '
    function flush() {
      if (types ~ /(^| )deb( |$)/ && suites != "") {
        n = split(suites, list, " "); keep = ""
        for (k = 1; k <= n; k++) if (list[k] == codename || index(list[k], codename "-") == 1) keep = keep " " list[k]
        if (keep != "") {
          print "Types: deb-src"; print "URIs: " uris; print "Suites:" keep; print "Components: " components
          if (signed != "") print "Signed-By: " signed
          print ""
        }
      }
      types = uris = suites = components = signed = ""
    }
    /^[ \t]*$/ { flush(); next }
    /^#/ { next }
    { key = $1; sub(/:$/, "", key); value = $0; sub(/^[^:]*:[ \t]*/, "", value) }
    key == "Types" { types = value } key == "URIs" { uris = value } key == "Suites" { suites = value }
    key == "Components" { components = value } key == "Signed-By" { signed = value }
    END { flush() }' "$file" >> "$deb822"
done
[ -s "$sources" ] || [ -s "$deb822" ] || fail "no Debian $codename entry in the apt sources to take the source package from"
mkdir -p "$apt_dir/sources.list.d"
cp "$deb822" "$apt_dir/sources.list.d/debian-source.sources"

apt_options=(-o "Dir::Etc::SourceList=$sources" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache")
[ "$(id -u)" -ne 0 ] || apt_options+=(-o "APT::Sandbox::User=root")

say "fetching the source package libopenmpt${version:+ $version} (log in $apt_dir/apt.log)"
apt-get "${apt_options[@]}" -qq update > "$apt_dir/apt.log" 2>&1 || { tail -n 20 "$apt_dir/apt.log" >&2; fail "apt-get update failed"; }
rm -rf "$apt_dir/download"
mkdir -p "$apt_dir/download"
(cd "$apt_dir/download" && apt-get "${apt_options[@]}" -q source --download-only "libopenmpt${version:+=$version}") \
  >> "$apt_dir/apt.log" 2>&1 || { tail -n 20 "$apt_dir/apt.log" >&2; fail "apt-get source failed"; }
tarball=$(ls "$apt_dir/download"/libopenmpt_*.orig.tar.* | head -n 1)

rm -rf "$source_dir"
mkdir -p "$source_dir"
tar -xf "$tarball" -C "$source_dir" --strip-components=1
[ -x "$source_dir/configure" ] || fail "$tarball holds no configure script"

log=$toolchain/libopenmpt-build.log
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
say "building libopenmpt for WebAssembly with $jobs jobs (a few minutes; log in $log)"
(
  cd "$source_dir"
  emconfigure ./configure --host=wasm32 --prefix="$prefix" --disable-shared --enable-static \
    --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
    --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile --without-flac \
    --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
    CFLAGS="$cflags" CXXFLAGS="$cxxflags"
  emmake make -j"$jobs"
  rm -rf "$prefix"
  emmake make install
) > "$log" 2>&1 || { tail -n 30 "$log" >&2; fail "the build failed (see $log)"; }
[ -f "$prefix/lib/libopenmpt.a" ] || fail "the build made no libopenmpt.a (see $log)"
echo "$stamp" > "$prefix/.stamp"
say "built $prefix/lib/libopenmpt.a"
