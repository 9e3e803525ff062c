#!/usr/bin/env bash
# Installs the Debian package on this machine with apt, uses it as a user would (the
# capture tool and the show started from another directory, the manual page, the
# desktop files), removes it again and checks that none of its files is left.
# Needs root (or sudo); refuses when vantrelle is installed already, to leave an
# installation of the user's alone.
# Usage: scripts/check-package.sh build/package/vantrelle_<version>_<arch>.deb
set -euo pipefail
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: scripts/check-package.sh PACKAGE.deb" >&2
  exit 2
fi
package=$(realpath "$1")
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -qq)

installed() { dpkg-query -W -f='${Status}' vantrelle 2>/dev/null | grep -q 'install ok installed'; }
if installed; then
  echo "check-package.sh: vantrelle is installed on this machine already; not touching it" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/vantrelle-package-XXXXXX")
remove_package() {
  if installed; then "${apt[@]}" remove vantrelle >/dev/null; fi
  rm -rf "$work"
}
trap remove_package EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

"${apt[@]}" install "$package" >"$work/apt-install.log" 2>&1 || { cat "$work/apt-install.log"; exit 1; }
pass "apt-get install $(basename "$package")"
dpkg-query -L vantrelle | sort >"$work/files"

cd "$work"
status=0
vantrelle-capture --quiet --duration 5 --output "$work/v" >"$work/capture.log" 2>&1 || status=$?
if [ "$status" -eq 0 ] && [ "$(wc -l <"$work/v/frames.csv")" -eq 351 ] && [ -f "$work/v/audio.wav" ]; then
  pass "vantrelle-capture --duration 5 --output $work/v, run in $work"
else
  fail "vantrelle-capture run in $work: exit $status"
  cat "$work/capture.log"
fi

version=$(dpkg-deb -f "$package" Version)
if [ "$(vantrelle-capture --version)" = "vantrelle-capture $version" ]; then
  pass "vantrelle-capture --version says the package's version, $version"
else
  fail "vantrelle-capture --version says '$(vantrelle-capture --version)', the package is $version"
fi

status=0
said=$(SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -s INT 4 vantrelle 2>"$work/show.log") || status=$?
if [ "$status" -eq 124 ] && [ -z "$said" ]; then
  pass "vantrelle started from $work is still showing after 4 s"
else
  fail "vantrelle from $work: exit $status, said '$said'"
  cat "$work/show.log"
fi

if [ "$(man -w vantrelle-capture)" = /usr/share/man/man1/vantrelle-capture.1.gz ] &&
   LC_ALL=C MANWIDTH=80 man vantrelle-capture 2>&1 | grep -q -- '--duration S'; then
  pass "man vantrelle-capture shows the page"
else
  fail "man vantrelle-capture does not show the page"
fi

if desktop-file-validate /usr/share/applications/vantrelle.desktop &&
   appstreamcli validate --no-net $(grep '^/usr/share/metainfo/.' "$work/files") >"$work/appstream.log" 2>&1; then
  pass "desktop-file-validate and appstreamcli validate accept the installed files"
else
  fail "desktop entry or AppStream file rejected"
  cat "$work/appstream.log"
fi

"${apt[@]}" remove vantrelle >"$work/apt-remove.log" 2>&1 || { cat "$work/apt-remove.log"; exit 1; }
state=$(dpkg-query -W -f='${Status}' vantrelle 2>/dev/null || true)
if [ -z "$state" ] || [ "$state" = "unknown ok not-installed" ]; then
  pass "apt-get remove vantrelle leaves no package state"
else
  fail "after apt-get remove, dpkg still has vantrelle as '$state'"
fi
# Every file is gone; a directory may stay only where another package owns it.
left=()
while read -r path; do
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    dpkg-query -S "$path" >/dev/null 2>&1 || left+=("$path/")
  elif [ -e "$path" ] || [ -L "$path" ]; then
    left+=("$path")
  fi
done <"$work/files"
if [ ${#left[@]} -eq 0 ]; then
  pass "nothing of the package's $(wc -l <"$work/files") paths is left but directories other packages own"
else
  fail "left after removal: ${left[*]}"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures package check(s) failed"
  exit 1
fi
echo "package checks passed"
