#!/usr/bin/env bash
# Builds the .deb of a build folder, unpacks it into a scratch root and
# checks what a user gets: every program answers --help and --version, the
# man pages render, the demo machine and the DOS programs for it are there.
# Usage: check_package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarsivo-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
    { cat "$scratch/cpack.log"; fail "cpack"; exit 1; }
deb=$(ls "$scratch"/out/*.deb)
echo "package: $(basename "$deb")"
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Depends):'
dpkg -x "$deb" "$scratch/root"
root=$scratch/root

for program in usr/bin/tarsivo-install usr/bin/tarsivo-bootmend; do
    [ -x "$root/$program" ] || fail "$program missing"
done
[ -e "$root/usr/bin/install" ] && fail "usr/bin/install would clash with coreutils"

# Every program answers --help (naming itself and its exit statuses), -h
# alike, and --version, without a terminal.
programs=$(find "$root/usr/bin" "$root/usr/libexec/tarsivo" -type f -perm -u+x ! -name tarsivo-demo)
for program in $programs; do
    name=${program#"$root"/}
    help=$("$program" --help </dev/null 2>&1) || fail "$name --help: status $?"
    short=$("$program" -h </dev/null 2>&1) || fail "$name -h: status $?"
    [ "$help" = "$short" ] || fail "$name: -h differs from --help"
    grep -q '^Usage: ' <<<"$help" || fail "$name --help has no usage line"
    grep -qi 'exit status' <<<"$help" || fail "$name --help names no exit status"
    version=$("$program" --version </dev/null 2>&1) || fail "$name --version: status $?"
    [ -n "$version" ] || fail "$name --version printed nothing"
    echo "$name: $version"
done
grep -q '/LOG' <<<"$("$root/usr/bin/tarsivo-install" --help)" || fail "installer help without /LOG"
"$root/usr/bin/tarsivo-demo" --help | grep -q 'Esc' || fail "tarsivo-demo --help does not say how to leave"

# The man pages render without a warning from the formatter.
pages=$(find "$root/usr/share/man" -name '*.1*' -type f)
[ -n "$pages" ] || fail "no man page"
for page in $pages "$source"/man/*.1; do
    text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>"$scratch/man.err") || fail "man -l $page"
    [ -s "$scratch/man.err" ] && { cat "$scratch/man.err"; fail "man -l $page warns"; }
    grep -q 'EXIT STATUS' <<<"$text" || fail "$page has no EXIT STATUS"
    echo "$(basename "$page"): $(wc -l <<<"$text") lines"
done

# The demo machine and the stand-in it needs on drive C:.
[ -f "$root/usr/share/tarsivo/demo/machine.ini" ] || fail "demo machine missing"
[ -x "$root/usr/libexec/tarsivo/setver" ] || fail "SETVER stand-in missing"

# The demo lays its machine out from the package; without a terminal the
# installer on it says what it needs and ends with 3.
status=0
demo_output=$("$root/usr/bin/tarsivo-demo" "$scratch/demo" </dev/null 2>&1) || status=$?
[ "$status" = 3 ] || fail "tarsivo-demo without a terminal: status $status"
grep -q 'needs a terminal or --keys' <<<"$demo_output" || fail "tarsivo-demo: $demo_output"
for file in disks/disk1/INSTALL.EXE disks/disk1/BOOTMEND.EXE disks/disk1/INSTALL.INI c/DOS/SETVER.EXE machine.ini; do
    [ -f "$scratch/demo/$file" ] || fail "demo machine without $file"
done
"$root/usr/bin/tarsivo-demo" --bogus >/dev/null 2>&1 && fail "tarsivo-demo accepts an unknown option"

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "package checked"
