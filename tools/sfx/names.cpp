// Stored names: what lines show of them, and their DOS components.
#include "tools/sfx/names.h"

#include "platform/dos.h"
#include "platform/host/paths.h"

namespace sfx {

std::string visible(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            shown += '^';
            shown += static_cast<char>(u ^ 0x40);
        } else if (u >= 0x80) {
            shown += '?';
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string shown_name(const std::string& stored) {
    std::string name = stored;
    for (char& c : name)
        if (c == '\\') c = '/';
    std::size_t start = 0;
    while (name.compare(start, 2, "./") == 0) start += 2;
    name.erase(0, start);
    if (!name.empty() && name.back() == '/') name.pop_back();
    if (name == ".") name.clear();
    return name;
}

name_verdict dos_components(const std::string& shown, std::vector<std::string>* components) {
    components->clear();
    if (shown.empty() || shown[0] == '/') return name_verdict::not_dos;
    // The platform's one rule for names below a folder, with the device
    // names told apart for their own line.
    bool inside = dos::name_stays_inside(shown);
    bool device = false;
    std::size_t at = 0;
    while (at <= shown.size()) {
        std::size_t slash = shown.find('/', at);
        if (slash == std::string::npos) slash = shown.size();
        std::string component = shown.substr(at, slash - at);
        if (!host::is_valid_short_name(component)) return name_verdict::not_dos;
        if (dos::is_device_name(component)) device = true;
        components->push_back(host::upper_ascii(component));
        at = slash + 1;
    }
    if (device) return name_verdict::device;
    return inside ? name_verdict::dos_name : name_verdict::not_dos;
}

std::size_t length_below_root(std::size_t destination_below_root, const std::vector<std::string>& components,
                              std::size_t count) {
    std::size_t length = destination_below_root;
    std::size_t first = count < components.size() ? components.size() - count : 0;
    for (std::size_t i = first; i < components.size(); ++i) {
        if (length > 0) ++length;  // the backslash before it
        length += components[i].size();
    }
    return length;
}

}  // namespace sfx
