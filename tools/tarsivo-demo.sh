#!/usr/bin/env bash
# Runs the installer full-screen on a demo machine. Without one in the
# folder (or with --fresh), lays it out first from the installed demo files:
# the programs go onto install disk 1 under their DOS names. Only a new or
# empty folder, or one this script laid out, is laid out (see demo_folder.sh).
set -euo pipefail

usage() {
    cat <<'TEXT'
Usage: tarsivo-demo [--fresh] [--installer PROGRAM] [FOLDER]
Runs the Tarsivo installer full-screen on a demo DOS machine in FOLDER
(default: ~/tarsivo-demo), laying the machine out first when it is not there.
Only a new or empty folder, or a demo machine laid out before (it holds
demo-machine.txt), is laid out; a folder that holds anything else is left
as it is.
  --fresh              start over with a new demo machine (the folder must be
                       a demo machine, or new or empty)
  --installer PROGRAM  start this installer from the host instead of the
                       INSTALL.EXE of disk 1 (for disks that are diskette
                       images; default there: tarsivo-install)
  -h, --help           this text

In the installer: Esc, then Y, leaves it; Ctrl-D puts the next install disk
into drive A:; Ctrl-C is the same as Esc. The terminal must be at least
80 columns by 25 lines (26 shows a line of hints below the screen; the
window title shows them at every size).
The first run registers the product with the DOS version table and asks
for a reboot; the demo then "reboots" and starts the installer again.
Exit status: the installer's (0), 1 when the demo machine cannot be laid out
(also when FOLDER holds files and is no demo machine), 2 for a bad argument.
TEXT
}

fresh=0
folder=""
installer=""
expect_installer=0
for argument in "$@"; do
    if [ "$expect_installer" = 1 ]; then
        installer=$argument
        expect_installer=0
        continue
    fi
    case "$argument" in
    --fresh) fresh=1 ;;
    --installer) expect_installer=1 ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "tarsivo-demo: unknown option $argument (--help lists the options)" >&2; exit 2 ;;
    *)
        [ -z "$folder" ] || { echo "tarsivo-demo: one folder only" >&2; exit 2; }
        folder=$argument
        ;;
    esac
done
[ "$expect_installer" = 0 ] || { echo "tarsivo-demo: --installer needs a program" >&2; exit 2; }
folder=${folder:-$HOME/tarsivo-demo}

# The installed layout: bin/, libexec/tarsivo/, share/tarsivo/demo/; in the
# source tree demo_folder.sh lies beside this script.
here=$(dirname "$(readlink -f "$0")")
prefix=$(cd "$here/.." && pwd)
for library in "$here/demo_folder.sh" "$prefix/share/tarsivo/demo_folder.sh" ""; do
    [ -f "$library" ] && break
done
[ -n "$library" ] || { echo "tarsivo-demo: no demo_folder.sh beside it or in $prefix/share/tarsivo" >&2; exit 2; }
# shellcheck source=tools/demo_folder.sh
. "$library"
if [ "$fresh" = 1 ] || [ ! -f "$folder/machine.ini" ]; then
    [ -d "$prefix/share/tarsivo/demo" ] || { echo "tarsivo-demo: no demo files in $prefix/share/tarsivo" >&2; exit 2; }
    demo=$prefix/share/tarsivo/demo
    demo_folder_start_over tarsivo-demo "$folder" || exit 1
    cp "$demo/machine.ini" "$folder/"
    cp -R "$demo/c" "$folder/c"
    mkdir -p "$folder/c/DOS"
    cp "$prefix/libexec/tarsivo/setver" "$folder/c/DOS/SETVER.EXE"
    # The install disks are built from the demo product, its kernel stand-in
    # as KERNEL.EXE.
    stage=$(mktemp -d)
    cp -R "$demo/product/." "$stage/"
    [ -x "$prefix/libexec/tarsivo/kernel" ] && cp "$prefix/libexec/tarsivo/kernel" "$stage/KERNEL.EXE"
    chmod -R u+w "$folder" "$stage"
    status=0
    "$prefix/bin/tarsivo-mkdisks" --layout "$demo/layout" --product "$stage" \
        --sfx "$prefix/libexec/tarsivo/sfx" --install "$prefix/bin/tarsivo-install" \
        --bootmend "$prefix/bin/tarsivo-bootmend" --out "$folder/disks" >/dev/null || status=$?
    rm -rf "$stage"
    [ "$status" = 0 ] || exit 1
    echo "Demo machine in $folder"
fi

# Disks that are folders hold the installer; with images it runs from the
# host on the machine whose drive A: holds disk 1.
if [ -z "$installer" ]; then
    installer="$folder/disks/disk1/INSTALL.EXE"
    [ -e "$installer" ] || [ ! -e "$folder/disks/disk1.img" ] || installer="$prefix/bin/tarsivo-install"
fi
echo "Starting the installer. To leave it: Esc, then Y. Ctrl-D changes the disk in drive A:."
sleep 1
first_run=0
[ -e "$folder/c/BOOTMEND.TRV" ] || first_run=1
status=0
"$installer" --machine "$folder/machine.ini" || status=$?
if [ "$status" = 0 ] && [ "$first_run" = 1 ] && [ "$(head -c 1 "$folder/c/BOOTMEND.TRV" 2>/dev/null)" = "C" ]; then
    echo "Rebooting the demo machine..."
    sleep 1
    "$installer" --machine "$folder/machine.ini" || status=$?
fi
exit "$status"
