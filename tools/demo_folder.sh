# The folder of a demo machine, for tarsivo-demo and make_demo_machine.sh
# (sourced by both; installed beside the demo files). A script lays a
# machine out only in a folder that is new, empty, or one it laid out itself,
# which it knows by the marker file it writes first: a folder that holds
# anything else is the user's and stays as it is.

demo_marker_name=demo-machine.txt
demo_marker_line="Tarsivo demo machine"

# True when FOLDER holds the marker of a demo machine.
demo_folder_is_ours() {
    [ -f "$1/$demo_marker_name" ] && [ ! -L "$1/$demo_marker_name" ] &&
        [ "$(head -n 1 "$1/$demo_marker_name" 2>/dev/null)" = "$demo_marker_line" ]
}

# demo_folder_start_over PROGRAM FOLDER: makes FOLDER an empty demo folder
# with its marker: a missing or empty folder, or one of ours (removed first).
# Anything else is refused with a line on standard error, nothing touched:
# status 1.
demo_folder_start_over() {
    local program=$1 folder=$2
    if [ -L "$folder" ]; then
        echo "$program: $folder is a symbolic link: nothing was changed; name the folder itself" >&2
        return 1
    fi
    if [ -e "$folder" ] && [ ! -d "$folder" ]; then
        echo "$program: $folder is not a folder: nothing was changed" >&2
        return 1
    fi
    local listing=""
    if [ -d "$folder" ] && ! listing=$(ls -A -- "$folder"); then
        echo "$program: $folder cannot be read: nothing was changed" >&2
        return 1
    fi
    if [ -n "$listing" ]; then
        if ! demo_folder_is_ours "$folder"; then
            echo "$program: $folder holds files and is no demo machine (it has no $demo_marker_name):" \
                "nothing was changed; name a new or empty folder" >&2
            return 1
        fi
        # An installation may have left folders without write permission.
        chmod -R u+w -- "$folder" && rm -rf -- "$folder" ||
            { echo "$program: $folder could not be removed" >&2; return 1; }
    fi
    mkdir -p -- "$folder" || return 1
    cat >"$folder/$demo_marker_name" <<TEXT
$demo_marker_line
Laid out by tarsivo-demo or tools/make_demo_machine.sh. Both remove this
folder and lay it out again when asked to start over (tarsivo-demo --fresh);
without this file they leave the folder alone.
TEXT
}
