// Names inside a folder: the one rule for the names that install
// descriptions and archives give relative to a folder, and where a path
// leads on the host, so that no list name or link reaches past its folder.
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/host/machine.h"
#include "platform/host/paths.h"

namespace {

char upper_char(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper_char(a[i]) != upper_char(b[i])) return false;
    return true;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The real host folder that holds a resolved path's last entry.
std::string real_holder_of(const host::resolved_path& where) {
    std::string path = host::drive_root_folder(where.drive);
    for (const std::string& name : where.folder_names) path += "/" + name;
    return host::real_path_of(path);
}

}  // namespace

bool dos::is_device_name(std::string_view component) {
    std::string_view base = component.substr(0, component.find('.'));
    static constexpr std::string_view devices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                                   "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};
    for (std::string_view device : devices)
        if (equal_ignoring_case(base, device)) return true;
    return false;
}

bool dos::name_stays_inside(std::string_view name) {
    if (name.empty() || is_separator(name.front())) return false;
    if (name.find(':') != std::string_view::npos) return false;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = start;
        while (end < name.size() && !is_separator(name[end])) ++end;
        std::string_view component = name.substr(start, end - start);
        if (component.empty() || component == "." || component == ".." || is_device_name(component))
            return false;
        if (end == name.size()) return true;
        start = end + 1;
    }
}

bool dos::path_stays_inside(const char* path, const char* folder, bool through_last_link) {
    host::resolved_path base;
    int ignored = 0;
    if (!path || !folder || host::resolve_dos_path(folder, host::resolve_mode::existing, &base, &ignored) != 0 ||
        !base.is_directory)
        return false;
    host::resolved_path holder;
    if (host::resolve_dos_path(path, host::resolve_mode::pattern, &holder, &ignored) != 0) {
        // A folder on the way is missing, or leads where the drive never
        // follows: nothing can be reached through the path.
        return true;
    }
    if (base.on_image() || holder.on_image()) {
        // An image holds no links: the DOS names say where a path lies.
        std::string inside = base.dos.back() == '\\' ? base.dos : base.dos + "\\";
        return holder.drive == base.drive && holder.dos.compare(0, inside.size(), inside) == 0 &&
               holder.dos.size() > inside.size();
    }
    // A folder that is a link itself is where it leads.
    std::string root = host::real_path_of(base.host);
    if (root.empty()) return false;
    if (!host::lies_inside(real_holder_of(holder), root)) return false;
    host::resolved_path reached;
    if (through_last_link &&
        host::resolve_dos_path(path, host::resolve_mode::existing, &reached, &ignored) == 0) {
        std::string real = host::real_path_of(reached.host);
        if (!real.empty() && !host::lies_inside(real, root)) return false;
    }
    return true;
}
