#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks the tree as a user meets it: the
# layout, the launcher and the capture tool started from elsewhere (also after the
# tree is moved; the launcher also with a damaged data set), the desktop entry, the
# AppStream file, the manual pages, and that uninstalling leaves nothing behind.
# Usage: install_tree_test.sh BUILD_DIR SOURCE_DIR VERSION APPSTREAM_ID OWN_DIRS
set -euo pipefail
build=$1 source=$2 version=$3 appstream_id=$4 own_directories=$5
cmake=${CMAKE:-cmake}

work=$(mktemp -d "${TMPDIR:-/tmp}/vantrelle-install-XXXXXX")
prefix=$work/prefix
elsewhere=$work/elsewhere
mkdir -p "$elsewhere"
# cmake --install writes its manifest into the build tree: keep the one found there.
manifest=$build/install_manifest.txt
kept=$work/manifest.kept
[ -f "$manifest" ] && cp -p "$manifest" "$kept"
restore_manifest() {
  if [ -f "$kept" ]; then mv -f "$kept" "$manifest"; else rm -f "$manifest"; fi
}
trap 'restore_manifest; rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
headless=(env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy)

# Runs the given command in $elsewhere for at most $1 seconds; sets $status and $said
# (its standard output).
run_for() {
  local seconds=$1
  shift
  status=0
  said=$(cd "$elsewhere" && timeout -s INT "$seconds" "$@" 2>"$work/stderr") || status=$?
}

if ! "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
cp "$manifest" "$work/manifest"
restore_manifest

# --- layout: exactly these files, the data set as the build made it.
expected=(
  bin/vantrelle
  bin/vantrelle-capture
  libexec/vantrelle/vantrelle
  share/applications/vantrelle.desktop
  "share/metainfo/$appstream_id.metainfo.xml"
  share/man/man1/vantrelle-capture.1.gz
  share/man/man6/vantrelle.6.gz
  share/doc/vantrelle/LICENSE
  share/doc/vantrelle/README.md
  share/doc/vantrelle/changelog.gz
  share/doc/vantrelle/copyright
)
for file in "$build"/data/*; do expected+=("share/vantrelle/data/${file##*/}"); done
for size in 16 24 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/vantrelle.png"); done
if diff <(printf '%s\n' "${expected[@]}" | sort) \
        <(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/layout.diff"; then
  pass "the installed files are exactly the expected ones"
else
  fail "installed files differ from the expected list (< expected, > installed):"
  cat "$work/layout.diff"
fi
if diff -r "$build/data" "$prefix/share/vantrelle/data" >/dev/null &&
   diff -r "$build/icons" "$prefix/share/icons" >/dev/null; then
  pass "the installed data set and icons are the ones the build generated"
else
  fail "the installed data set or icons differ from $build/data and $build/icons"
fi
for program in bin/vantrelle bin/vantrelle-capture libexec/vantrelle/vantrelle; do
  [ -x "$prefix/$program" ] || fail "$program is not executable"
done

# --- the launcher and the capture tool, started from a directory without data/, use
# the installed data set.
capture=$prefix/bin/vantrelle-capture
run_for 4 "${headless[@]}" "$prefix/bin/vantrelle"
if [ "$status" -eq 124 ] && [ -z "$said" ]; then
  pass "bin/vantrelle started from another directory shows the installed data set"
else
  fail "bin/vantrelle from another directory: exit $status, said '$said' (wanted a running show)"
  cat "$work/stderr"
fi

# Records 2 s into $1 with the capture tool $2, run in $elsewhere; says $3 when it did.
record() {
  status=0
  (cd "$elsewhere" && "$2" --quiet --duration 2 --output "$1") >"$work/capture.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ] && [ "$(wc -l <"$1/frames.csv")" -eq 141 ] &&
     [ -f "$1/audio.wav" ] && [ -f "$1/frame-000139.png" ]; then
    pass "$3"
  else
    fail "$3: exit $status"
    cat "$work/capture.log"
  fi
}
record "$work/capture" "$capture" "bin/vantrelle-capture from another directory records 2 s of the show"
if [ "$("$capture" --version)" = "vantrelle-capture $version" ]; then
  pass "vantrelle-capture --version says $version"
else
  fail "vantrelle-capture --version says '$("$capture" --version)', not version $version"
fi

# Moved to another prefix, the launcher (started through a symbolic link) and the
# capture tool still find everything; the tree goes back for the uninstall below.
mv "$prefix" "$work/moved"
ln -s "$work/moved/bin/vantrelle" "$elsewhere/vantrelle"
run_for 4 "${headless[@]}" ./vantrelle
if [ "$status" -eq 124 ] && [ -z "$said" ]; then
  pass "a moved installation started through a link shows its data set"
else
  fail "moved installation through a link: exit $status, said '$said'"
  cat "$work/stderr"
fi
record "$work/capture-moved" "$work/moved/bin/vantrelle-capture" \
  "the moved capture tool records the same 2 s"
if ! cmp -s "$work/capture/frames.csv" "$work/capture-moved/frames.csv" ||
   ! cmp -s "$work/capture/audio.wav" "$work/capture-moved/audio.wav"; then
  fail "the moved installation records a different capture"
fi
mv "$work/moved" "$prefix"

# A damaged picture: the program's own message and exit code come through the launcher.
cp -a "$prefix" "$work/damaged"
picture=$work/damaged/share/vantrelle/data/flare.tga
head -c 40 "$picture" >"$work/damaged.tga"
mv "$work/damaged.tga" "$picture"
run_for 20 "${headless[@]}" "$work/damaged/bin/vantrelle"
if [ "$status" -eq 1 ] && [ "$said" = "could not convert image" ]; then
  pass "a damaged data set gives 'could not convert image' and exit code 1"
else
  fail "damaged data set: exit $status, said '$said'"
fi

# --- desktop entry and AppStream metadata.
if desktop-file-validate "$prefix/share/applications/vantrelle.desktop" >"$work/desktop.log" 2>&1 &&
   [ ! -s "$work/desktop.log" ]; then
  pass "desktop-file-validate accepts the desktop entry"
else
  fail "desktop-file-validate:"
  cat "$work/desktop.log"
fi
if appstreamcli validate-tree --no-net "$prefix" >"$work/appstream.log" 2>&1; then
  pass "appstreamcli validate-tree accepts the installed tree"
else
  fail "appstreamcli validate-tree:"
  cat "$work/appstream.log"
fi
if grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$appstream_id.metainfo.xml"; then
  pass "the AppStream file names release $version"
else
  fail "the AppStream file has no release $version"
fi

# --- manual pages: lint-clean, rendered by man without warnings, and the capture
# tool's page describes the options its --help names.
for page in share/man/man6/vantrelle.6.gz share/man/man1/vantrelle-capture.1.gz; do
  # mandoc checks the section against the file name's suffix.
  source_page=$work/${page##*/}
  source_page=${source_page%.gz}
  zcat "$prefix/$page" >"$source_page"
  lint=0
  mandoc -T lint -W warning "$source_page" >"$work/lint.log" 2>&1 || lint=$?
  LC_ALL=C MANWIDTH=200 man --warnings -l "$prefix/$page" >"$work/rendered" 2>"$work/man.log" || lint=$?
  if [ "$lint" -eq 0 ] && [ ! -s "$work/man.log" ] && grep -q "^NAME" "$work/rendered" &&
     grep -q "Vantrelle $version" "$work/rendered"; then
    pass "$page is lint-clean and renders for version $version"
  else
    fail "$page:"
    cat "$work/lint.log" "$work/man.log"
  fi
done
# The options the page describes are the headings of its OPTIONS section (the lines
# indented by one step); those --help lists are its lines that start with an option.
LC_ALL=C MANWIDTH=200 man -l "$prefix/share/man/man1/vantrelle-capture.1.gz" |
  sed -n '/^OPTIONS/,/^[A-Z]/p' | grep -E '^ {7}-' | grep -oE -- '--[a-z][a-z-]*' | sort -u >"$work/described"
"$capture" --help | grep -E '^ +--' | grep -oE -- '^ +--[a-z][a-z-]*' | tr -d ' ' | sort -u >"$work/offered"
if [ -s "$work/offered" ] && diff "$work/offered" "$work/described" >"$work/options.diff"; then
  pass "vantrelle-capture(1) describes exactly the options of --help ($(wc -l <"$work/offered"))"
else
  fail "vantrelle-capture(1) and --help differ in their options (< --help only, > page only):"
  cat "$work/options.diff"
fi

# --- uninstall: every installed file goes, and so do Vantrelle's own directories.
if "$cmake" -DMANIFEST="$work/manifest" -DOWN_DIRECTORIES="$own_directories" \
     -P "$source/cmake/VantrelleUninstall.cmake" >"$work/uninstall.log" 2>&1; then
  left=$(cd "$prefix" && find . \( -type f -o -type l -o -name vantrelle \) | sort)
  if [ -z "$left" ]; then
    pass "uninstalling removes every file and Vantrelle's own directories"
  else
    fail "left after uninstalling:"
    echo "$left"
  fi
else
  fail "uninstall:"
  cat "$work/uninstall.log"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all install checks passed"
