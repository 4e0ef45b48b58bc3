#!/usr/bin/env bash
# Builds the .deb of a build folder, unpacks it into a scratch root and
# checks what a user gets: every program answers --help and --version and has
# its man page, the man pages render, the binaries are stripped, the demo
# machine and the DOS programs for it are there; and what Debian asks of a
# package: lintian finds no error and no warning (where it is installed).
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

# A man page for every program in bin/, compressed.
for program in "$root"/usr/bin/*; do
    name=$(basename "$program")
    [ -f "$root/usr/share/man/man1/$name.1.gz" ] || fail "no man page usr/share/man/man1/$name.1.gz"
done
[ -z "$(find "$root/usr/share/man" -name '*.1' -type f)" ] || fail "a man page not compressed"

# Stripped programs: the demo's disks are built from these.
for program in $(find "$root/usr" -type f -perm -u+x); do
    description=$(file -b "$program")
    case "$description" in
    ELF*", not stripped"* | ELF*"with debug_info"*) fail "${program#"$root"/} is not stripped: $description" ;;
    esac
done

# The copyright file, the changelog of this version, a description beyond its first line.
doc=$root/usr/share/doc/tarsivo-install
[ -s "$doc/copyright" ] || fail "no copyright file"
version=$(dpkg-deb -f "$deb" Version)
changelog_head=$(gzip -dc "$doc/changelog.gz" 2>/dev/null | head -n 1)
[ "$changelog_head" = "tarsivo-install ($version) unstable; urgency=medium" ] ||
    fail "changelog does not start with version $version: $changelog_head"
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 2 ] || fail "no extended description"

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

# A folder that the demo scripts did not lay out is never removed or
# overwritten: a user's files, a machine of the user's own, a file. Each
# start is refused with status 1 and a line that names the folder.
tree_of() { (cd "$1" && find . -printf '%p %y %m %s\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort); }
mkdir -p "$scratch/mine/sub" "$scratch/own-machine/c"
echo precious >"$scratch/mine/thesis.txt"
echo kept >"$scratch/mine/sub/notes.txt"
printf '[drives]\nC = c\n' >"$scratch/own-machine/machine.ini"
echo 'FILES=20' >"$scratch/own-machine/c/CONFIG.SYS"
echo 'a file, not a folder' >"$scratch/plain-file"
for run in "tarsivo-demo mine" "tarsivo-demo --fresh mine" "tarsivo-demo --fresh own-machine" \
    "tarsivo-demo plain-file" "tarsivo-demo --fresh plain-file" \
    "make_demo_machine.sh mine" "make_demo_machine.sh own-machine" "make_demo_machine.sh plain-file"; do
    read -r -a words <<<"$run"
    target=$scratch/${words[-1]}
    before=$(if [ -d "$target" ]; then tree_of "$target"; else sha256sum <"$target"; fi)
    status=0
    if [ "${words[0]}" = tarsivo-demo ]; then
        output=$("$root/usr/bin/tarsivo-demo" "${words[@]:1:${#words[@]}-2}" "$target" </dev/null 2>&1) || status=$?
    else
        output=$(bash "$source/tools/make_demo_machine.sh" "$build" "$target" </dev/null 2>&1) || status=$?
    fi
    after=$(if [ -d "$target" ]; then tree_of "$target"; else sha256sum <"$target"; fi)
    [ "$status" = 1 ] || fail "$run: status $status: $output"
    grep -qF "$target" <<<"$output" || fail "$run: the refusal does not name the folder: $output"
    [ "$before" = "$after" ] || fail "$run changed the folder: $(diff <(echo "$before") <(echo "$after") | head -n 6)"
done
# A demo folder is laid out again with --fresh (a file added to it goes),
# and used as it is without; an empty folder is laid out.
echo stale >"$scratch/demo/c/STALE.TXT"
"$root/usr/bin/tarsivo-demo" "$scratch/demo" </dev/null >/dev/null 2>&1 || true
[ -f "$scratch/demo/c/STALE.TXT" ] || fail "tarsivo-demo without --fresh laid the demo out again"
status=0
"$root/usr/bin/tarsivo-demo" --fresh "$scratch/demo" </dev/null >"$scratch/fresh.out" 2>&1 || status=$?
[ "$status" = 3 ] || fail "tarsivo-demo --fresh on its demo: status $status: $(cat "$scratch/fresh.out")"
[ -e "$scratch/demo/c/STALE.TXT" ] && fail "tarsivo-demo --fresh kept a file of the old demo"
[ -f "$scratch/demo/disks/disk1/INSTALL.EXE" ] || fail "tarsivo-demo --fresh did not lay the demo out"
mkdir "$scratch/empty"
"$root/usr/bin/tarsivo-demo" "$scratch/empty" </dev/null >/dev/null 2>&1 || true
[ -f "$scratch/empty/machine.ini" ] || fail "tarsivo-demo did not lay out an empty folder"
# make_demo_machine.sh lays a folder of its own out again, and the demo's
# marker is the same for both scripts.
echo stale >"$scratch/empty/c/STALE.TXT"
bash "$source/tools/make_demo_machine.sh" "$build" "$scratch/empty" >"$scratch/make.out" 2>&1 ||
    fail "make_demo_machine.sh on a demo folder: $(cat "$scratch/make.out")"
[ -e "$scratch/empty/c/STALE.TXT" ] && fail "make_demo_machine.sh kept a file of the old demo"
[ -f "$scratch/empty/disks/disk1/INSTALL.EXE" ] || fail "make_demo_machine.sh did not lay the demo out"

# The guide for product makers, run as the README writes it (with the scratch
# root for /usr): its product, layout, disks and machine, then the fresh
# install twice (the BOOTMEND reboot, then the installation) with the
# README's answers for a fresh install, into \PELMO.
guide=$scratch/guide
mkdir -p "$guide"
python3 - "$source/README.md" "$root" "$guide" <<'PYTHON' || fail "the guide's steps cannot be read from the README"
import re, sys
readme, root, folder = sys.argv[1:4]
text = open(readme).read()
start = text.index("### A product of your own, step by step")
section = text[start:text.index("\n## ", start)]
blocks, block = [], None
for line in section.split("\n"):
    if line.startswith("       "):
        block = (block or []) + [line[7:]]
    elif block is not None and not line.strip():
        block.append("")
    elif block is not None:
        blocks.append("\n".join(block).strip() + "\n")
        block = None
script = []
for block in blocks:
    if block.startswith("[product]"):
        open(folder + "/layout", "w").write(block)
    elif "tarsivo-install --machine" not in block:
        block = re.sub(r"(?m)^tarsivo-", root + "/usr/bin/tarsivo-", block)
        script.append(block.replace(" /usr/", " " + root + "/usr/"))
open(folder + "/steps.sh", "w").write("set -e\n" + "".join(script))
answers = text[text.index("A fresh install of the demo product"):].split("\n")[2:]
lines = []
for line in answers:
    if not line.startswith("    "):
        break
    lines.append(line[4:].replace("new directory = \\TARSIVO", "new directory = \\PELMO"))
open(folder + "/fresh.txt", "w").write("\n".join(lines) + "\n")
PYTHON
(cd "$guide" && bash steps.sh >"$guide/steps.log" 2>&1) || { cat "$guide/steps.log"; fail "the guide's steps"; }
# The guide follows its own advice: mkdisks has nothing to note.
grep 'note:' "$guide/steps.log" && fail "the guide's disks come with notes"
for run in "the BOOTMEND reboot" "the installation"; do
    (cd "$guide" && "$root/usr/bin/tarsivo-install" --machine machine.ini --answers fresh.txt --answers-only \
        </dev/null >"$guide/run.log" 2>&1) || { cat "$guide/run.log"; fail "the guide's product: $run"; }
done
if ! grep -q 'Current directory: C:\\PELMO' "$guide/run.log"; then
    fail "the guide's product did not start: $(cat "$guide/run.log")"
elif ! grep -q 'standalone = true' "$guide/c/PELMO/TULO.INI"; then
    fail "the guide's TULO.INI was not updated"
elif ! grep -q 'C:\\PELMO' "$guide/c/AUTOEXEC.BAT"; then
    fail "the guide's product is not on the PATH"
elif [ ! -f "$guide/c/PELMO/TRV.BAT" ]; then
    fail "the guide's product has no TRV.BAT, the command its completion text names"
else
    echo "the guide's product: installed and started in C:\\PELMO"
fi

# What Debian's package checker says: no error, no warning, and for a
# hardened GCC build no tag at all but the overridden ones.
if command -v lintian >/dev/null 2>&1; then
    status=0
    lintian --fail-on error,warning --display-info --pedantic --show-overrides "$deb" >"$scratch/lintian.out" 2>&1 || status=$?
    grep -v -e '^running with root privileges' "$scratch/lintian.out" || true
    [ "$status" = 0 ] || fail "lintian: status $status"
    # LINTIAN_NO_TAG (set by the test for a hardened GCC build): no tag at all
    # but the overridden ones. Other builds lack some of the hardening that
    # lintian's info tags look for.
    if [ -n "${LINTIAN_NO_TAG:-}" ]; then
        grep -qE '^[EWIP]: ' "$scratch/lintian.out" && fail "lintian: a tag that is not overridden"
    fi
    echo "lintian: status $status"
else
    echo "lintian is not installed: its check is skipped (bash tools/install_packages.sh installs it)"
fi

[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "package checked"
