// TULO.INI of the destination: what it says about an installation, the keys
// written after one, the drivers it names that this release does not ship,
// and the reset to the shipped defaults.
#include <cstring>
#include <string>

#include "install/common/ini_file.h"
#include "install/common/install_log.h"
#include "install/common/settings.h"
#include "install/sysconfig/sysconfig.h"
#include "install/sysconfig/tulo_driver_keys.h"

tulo_check_result tulo_check;

namespace {

// The list stops growing once it and the pending name pass this many
// characters; the rest shows as ", etc.".
constexpr std::size_t driver_list_limit = 40;

// State of one driver walk. ini_for_each_line takes a plain function, so the
// visitor keeps it here; find_unknown_drivers resets it before each walk.
struct driver_walk {
    int16_t unknown_count = 0;
    char pending[path_size] = {};
    char list[path_size] = {};
};

driver_walk walk;

// Whether one of the driver sets ships SYSTEM\name. A name that does not fit
// a path field cannot be any set's entry, so it is unknown rather than cut
// into one that might match.
bool driver_is_known(const char* name, bool name_was_cut) {
    static const char system_prefix[] = "SYSTEM\\";
    if (name_was_cut || sizeof system_prefix - 1 + std::strlen(name) > path_size - 1) return false;
    char candidate[path_size] = {};
    append_strings(candidate, sizeof candidate, {system_prefix, name});
    const int driver_sets[] = {set_sixth, set_fifth, set_video_drivers, set_printer_drivers,
                               set_mouse_drivers};
    for (int set : driver_sets)
        if (file_set_contains(product.sets[set], candidate)) return true;
    return false;
}

int driver_visitor(const char* header, const char* line) {
    const char* rest = tulo_driver_value(header, line);
    if (!rest) return 0;

    char name[path_size];
    std::size_t length = 0;
    for (; rest[length] && length < path_size - 1; ++length)
        name[length] = upper_ascii(rest[length]);
    name[length] = '\0';
    if (driver_is_known(name, rest[length] != '\0')) return 0;

    log_line("Unknown driver in TULO.INI: %s", name);
    ++walk.unknown_count;
    if (std::strlen(walk.list) + std::strlen(walk.pending) > driver_list_limit) return 1;
    if (walk.pending[0] != '\0') {
        if (walk.list[0] != '\0')
            append_strings(walk.list, sizeof walk.list, {", ", walk.pending});
        else
            copy_text(walk.list, sizeof walk.list, walk.pending);
    }
    copy_text(walk.pending, sizeof walk.pending, name);
    return 0;
}

// Joins the last pending name to the list as the walk's end demands.
void finish_driver_list(bool stopped) {
    if (walk.pending[0] == '\0') return;
    if (stopped) {
        // A first name too long for the limit has no list to follow.
        if (walk.list[0] != '\0') append_strings(walk.list, sizeof walk.list, {", "});
        append_strings(walk.list, sizeof walk.list, {walk.pending, ", etc."});
    } else if (walk.unknown_count == 2) {
        append_strings(walk.list, sizeof walk.list, {" and ", walk.pending});
    } else if (walk.unknown_count > 2) {
        append_strings(walk.list, sizeof walk.list, {", and ", walk.pending});
    } else {
        append_strings(walk.list, sizeof walk.list, {walk.pending});
    }
}

}  // namespace

int check_tulo_ini() {
    if (ini_load(destination_dir) != 0) return -1;
    char version[path_size];
    if (!ini_get_string(version, sizeof version, product.version_section, product.version_key))
        version[0] = '\0';
    copy_text(tulo_check.found_version, sizeof tulo_check.found_version, version);
    tulo_check.standalone = static_cast<int16_t>(ini_get_bool("system", "standalone"));
    ini_save();

    char kernel_path[path_size];
    path_join(kernel_path, {destination_dir, "KERNEL.EXE"});
    dos::unique_file kernel(kernel_path[0] ? dos::open_file(kernel_path, "rb") : nullptr);
    tulo_check.kernel_present = kernel ? 1 : 0;
    kernel.reset();

    log_line("check_tulo_ini:  standalone %u, compatible %u, version %s",
             static_cast<int>(tulo_check.standalone), static_cast<int>(tulo_check.kernel_present),
             tulo_check.found_version);
    return 0;
}

int write_tulo_keys(int continue_setup, int16_t setup_mode, int standalone) {
    if (ini_load(destination_dir) != 0) return -1;
    ini_set_string(product.version_section, product.version_key, product.version);
    ini_set_bool("system", "continueSetup", continue_setup);
    ini_set_int("system", "setupMode", setup_mode);
    if (standalone) {
        ini_set_bool("system", "standalone", 1);
        ini_set_string("ui", "exec on startup", product.startup_program);
    }
    // A file that could not be written is left as it was: not a success.
    int saved = ini_save();
    ini_discard();
    return saved == 0 ? 0 : -2;
}

unknown_drivers find_unknown_drivers() {
    ini_load(destination_dir);  // no file: an empty model, so no unknown driver
    walk = driver_walk{};
    bool stopped = ini_for_each_line(driver_visitor) == -1;
    finish_driver_list(stopped);
    ini_save();
    unknown_drivers found;
    found.count = walk.unknown_count;
    copy_text(found.list, sizeof found.list, walk.list);
    return found;
}

int restore_default_tulo_ini() {
    log_line("Resetting TULO.INI file from defaults");
    char default_path[path_size], ini_path[path_size], backup_path[path_size];
    path_join(default_path, {destination_dir, "SYSTEM\\QFORMS\\DEFAULT.INI"});
    path_join(ini_path, {destination_dir, "TULO.INI"});
    path_join(backup_path, {destination_dir, "TULO.BAK"});

    // The user was told the old file is kept as TULO.BAK: it is copied there
    // (replacing an older backup in one step) before anything else, and
    // when that fails TULO.INI stays as it is.
    int result = -1;
    std::string old_bytes, default_bytes;
    bool has_old = ini_path[0] && file_exists(ini_path) != 0;
    if (ini_path[0] && backup_path[0] &&
        (!has_old || (read_whole_file(ini_path, old_bytes) == 0 &&
                      dos::rewrite_file(backup_path, old_bytes.data(), old_bytes.size()) == 0))) {
        if (read_whole_file(default_path, default_bytes) == 0) {
            result = dos::rewrite_file(ini_path, default_bytes.data(), default_bytes.size());
        } else {
            // No default copy: as after a rename to TULO.BAK, no TULO.INI.
            if (has_old) dos::delete_file(ini_path);
            result = 0;
        }
    }
    return result;
}
