#!/bin/sh
# The program as an administrator installs it: `cmake --install` into a
# temporary prefix puts the executable, what ships with it, the desktop entry,
# icon, MIME types and manual page in their places; the installed program,
# started from a folder outside the build tree, analyses the bundled example
# exactly as the build tree's program does.
#   install-test.sh BUILD_DIR BUILT_PROGRAM SOURCE_DIR
set -eu
build=$1
built=$2
source=$3

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# What the tools below keep of their own (caches, registries) stays in the
# test's folder, not in the tester's home.
mkdir -m 0700 "$tmp/home" "$tmp/runtime"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache" \
  XDG_DATA_HOME="$tmp/home/.local/share" XDG_RUNTIME_DIR="$tmp/runtime"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || {
  cat "$tmp/install.log" >&2
  fail "cmake --install into $prefix"
}

for f in bin/taluvo share/taluvo/help/README.md share/taluvo/help/docs/architecture.md \
  share/taluvo/sounds/error.wav share/taluvo/sounds/beer.wav \
  share/applications/taluvo.desktop share/icons/hicolor/scalable/apps/taluvo.svg \
  share/mime/packages/taluvo.xml share/man/man1/taluvo.1.gz share/doc/taluvo/copyright \
  share/doc/taluvo/changelog.gz share/lintian/overrides/taluvo; do
  [ -s "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/taluvo" ] || fail "bin/taluvo is not executable"

# Each word the package's lintian overrides declare intended is still in the
# program: a reworded message leaves no stale override behind. Looked for as
# bytes, not as a word: an optimised build writes a short literal into the
# instructions that store it, where the next byte may be a letter
# ("tranformH").
overrides=$prefix/share/lintian/overrides/taluvo
words=$(sed -n 's/^taluvo: spelling-error-in-binary \([^ ]*\) .*/\1/p' "$overrides")
[ -n "$words" ] || fail "$overrides declares no words"
for w in $words; do
  grep -qa -- "$w" "$prefix/bin/taluvo" || fail "$overrides declares '$w', which the program no longer has"
done

if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$prefix/share/applications/taluvo.desktop" || fail "desktop-file-validate"
else
  echo "desktop-file-validate not found: the desktop entry is not validated"
fi

# Registered as `make install` registers them: the scan files' types, and
# the program as the one that opens them.
if command -v update-mime-database >/dev/null 2>&1 && command -v update-desktop-database >/dev/null 2>&1; then
  XDG_DATA_DIRS=$prefix/share "$source/scripts/register-desktop-files" "$prefix" >"$tmp/mime.log" 2>&1 || {
    cat "$tmp/mime.log" >&2
    fail "register-desktop-files refuses the MIME types or the desktop entry"
  }
  [ ! -s "$tmp/mime.log" ] || fail "register-desktop-files warns: $(cat "$tmp/mime.log")"
  grep -q "application/x-taluvo-radial-scan" "$prefix/share/mime/globs2" ||
    fail "the radial scans' MIME type is not registered"
  grep -q "^application/x-taluvo-radial-scan=.*taluvo.desktop" "$prefix/share/applications/mimeinfo.cache" ||
    fail "the program is not registered to open radial scans"
fi

# The manual page, compressed as man reads it.
gzip -t "$prefix/share/man/man1/taluvo.1.gz" || fail "taluvo.1.gz is not a gzip file"
page=$tmp/taluvo.1
gzip -dc "$prefix/share/man/man1/taluvo.1.gz" >"$page"
if command -v man >/dev/null 2>&1; then
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) ||
    fail "man -l $page"
  [ -z "$warnings" ] || fail "man -l $page warns: $warnings"
  # The Markdown's marks are all turned into the page's fonts: none is
  # printed as it stands (an asterisk in a name, such as ls-g*(s), is one).
  shown=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null)
  stray=$(printf '%s\n' "$shown" | grep -e '`' -e '\*[A-Za-z]' || true)
  [ -z "$stray" ] || fail "the manual page prints Markdown marks: $stray"
fi
# The manual page lists exactly the exit codes the program has.
codes_in_program=$(sed -n '/enum class BatchExitCode/,/^};/s/^ *[A-Za-z]* = \([0-9]*\),.*/\1/p' \
  "$source/src/app/batch/BatchStatus.h" | sort -n | tr '\n' ' ')
codes_in_page=$(awk '/^\.SH "EXIT STATUS"/ { on = 1; next } /^\.SH/ { on = 0 }
  on && tp && /^[0-9]+$/ { print } { tp = ($0 == ".TP") }' "$page" | sort -n | tr '\n' ' ')
[ -n "$codes_in_program" ] || fail "no exit codes found in BatchStatus.h"
[ "$codes_in_page" = "$codes_in_program" ] ||
  fail "the manual page lists exit codes '$codes_in_page', the program has '$codes_in_program'"

# The usage text names the batch reference where the installation put it.
reference=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/taluvo" --help | tail -n 1 | sed 's/^ *//')
[ "$reference" = "$prefix/share/taluvo/help/docs/batch-reference.md" ] ||
  fail "--help names the reference $reference"
[ -s "$reference" ] || fail "--help names $reference, which is not installed"

# The example run, from a folder of its own, as the README runs it: its data
# copied in, the parameter file naming data/ and a results folder. The run
# without its fit of meniscus and f/f0 keeps the test's two runs to seconds
# in a sanitizer build (the fit alone takes half a minute there); it writes
# every result file all the same.
work=$tmp/work
mkdir -p "$work/data"
cp "$source"/examples/velocity/*.RA1 "$work/data/"
run() { # program, results folder
  sed -e "s:build/demo/data:data:" -e "s:build/demo/results:$2:" \
    -e "s:<AutoFit>TRUE<:<AutoFit>FALSE<:" \
    "$source/examples/velocity/cs-analysis.txt" >"$work/$2.txt"
  # The runtime folder stays the test's own: without one the toolkit makes
  # /tmp/runtime-<user> and leaves it behind.
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME -u XDG_CACHE_HOME \
    HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime" "$1" "$2.txt" 2>"$work/$2.log") ||
    {
      status=$?
      cat "$work/$2.log" >&2
      fail "$1 ended with exit code $status"
    }
}
run "$prefix/bin/taluvo" installed
run "$built" built

[ -f "$work/installed/alldone.txt" ] || fail "the installed program wrote no flag file"
grep -q "<RunStatus>completed</RunStatus>" "$work/installed/ResultParameters.xml" ||
  fail "the installed program's run did not complete"
# What the user's folders got: the preferences in ~/.config/taluvo, nothing
# in the installation.
[ -z "$(find "$prefix" -newer "$work/installed.txt" -type f)" ] ||
  fail "the installed program wrote into its installation: $(find "$prefix" -newer "$work/installed.txt" -type f)"

# The same result files with the same contents; the report differs only
# where it names its own folder.
(cd "$work/built" && ls -A) >"$tmp/built.list"
(cd "$work/installed" && ls -A) >"$tmp/installed.list"
cmp -s "$tmp/built.list" "$tmp/installed.list" ||
  fail "result files differ: $(diff "$tmp/built.list" "$tmp/installed.list" | tr '\n' ' ')"
for f in $(cat "$tmp/built.list"); do
  case $f in
    .taluvo-batch.lock) ;; # names the process that held it
    ResultParameters.xml)
      sed 's:installed:FOLDER:g' "$work/installed/$f" >"$tmp/a"
      sed 's:built:FOLDER:g' "$work/built/$f" >"$tmp/b"
      cmp -s "$tmp/a" "$tmp/b" || fail "$f differs: $(diff "$tmp/b" "$tmp/a" | head -20)"
      ;;
    *) cmp -s "$work/built/$f" "$work/installed/$f" || fail "$f differs" ;;
  esac
done
echo "installed into $prefix; the example gives the same $(wc -l <"$tmp/built.list") result files"
