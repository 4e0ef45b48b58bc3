#!/usr/bin/env bash
# Runs the installer full-screen on a demo machine. Without one in the
# folder (or with --fresh), lays it out first from the installed demo files:
# the programs go onto install disk 1 under their DOS names.
set -euo pipefail

usage() {
    cat <<'TEXT'
Usage: tarsivo-demo [--fresh] [FOLDER]
Runs the Tarsivo installer full-screen on a demo DOS machine in FOLDER
(default: ~/tarsivo-demo), laying the machine out first when it is not there.
  --fresh     start over with a new demo machine
  -h, --help  this text

In the installer: Esc, then Y, leaves it; Ctrl-D puts the next install disk
into drive A:; Ctrl-C is the same as Esc. The terminal must be at least
80 columns by 25 lines (26 shows a line of hints below the screen).
The first run registers the product with the DOS version table and asks
for a reboot; the demo then "reboots" and starts the installer again.
Exit status: the installer's (0), 2 for a bad argument.
TEXT
}

fresh=0
folder=""
for argument in "$@"; do
    case "$argument" in
    --fresh) fresh=1 ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "tarsivo-demo: unknown option $argument (--help lists the options)" >&2; exit 2 ;;
    *)
        [ -z "$folder" ] || { echo "tarsivo-demo: one folder only" >&2; exit 2; }
        folder=$argument
        ;;
    esac
done
folder=${folder:-$HOME/tarsivo-demo}

# The installed layout: bin/, libexec/tarsivo/, share/tarsivo/demo/.
prefix=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
if [ "$fresh" = 1 ] || [ ! -f "$folder/machine.ini" ]; then
    [ -d "$prefix/share/tarsivo/demo" ] || { echo "tarsivo-demo: no demo files in $prefix/share/tarsivo" >&2; exit 2; }
    rm -rf "$folder"
    mkdir -p "$folder/c/DOS"
    cp -R "$prefix/share/tarsivo/demo/." "$folder/"
    cp "$prefix/bin/tarsivo-install" "$folder/disks/disk1/INSTALL.EXE"
    cp "$prefix/bin/tarsivo-bootmend" "$folder/disks/disk1/BOOTMEND.EXE"
    cp "$prefix/libexec/tarsivo/setver" "$folder/c/DOS/SETVER.EXE"
    chmod -R u+w "$folder"
    echo "Demo machine in $folder"
fi

installer="$folder/disks/disk1/INSTALL.EXE"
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
