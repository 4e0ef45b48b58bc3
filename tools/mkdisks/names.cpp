// DOS names: the 8.3 check and the stored form of a relative path.
#include "tools/mkdisks/names.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/dos.h"

namespace mkdisks {

// Changes only a to z, whatever the locale; bytes outside ASCII pass through unchanged.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool equal_ignoring_case(const std::string& a, const std::string& b) {
    return upper(a) == upper(b);
}

namespace {

// The device a single name is named after (the platform knows which DOS
// opens as devices), or empty.
std::string device_of(const std::string& name) {
    if (!dos::is_device_name(name)) return "";
    // The extension is cut off, so a device name such as "con.txt" comes back as "CON". Without a
    // dot, find gives npos and substr keeps the whole name.
    return upper(name.substr(0, name.find('.')));
}

bool dos_name_char(char c, bool wildcards) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    if (wildcards && (c == '*' || c == '?')) return true;
    // strchr also finds the terminating zero of its string, so a zero character has to be ruled
    // out separately.
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

// Lower case is refused here, so volume_label_from_name raises its text to upper case first;
// otherwise those letters would be dropped.
bool label_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           (c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr);
}

std::string trim_blanks(const std::string& text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

// Splits at the first dot. A second dot ends up in the extension and fails the character check, so
// "A.B.C" is refused, as are "README." and ".TXT" for an empty part.
bool is_dos_name(const std::string& name, bool wildcards) {
    std::size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8) return false;
    if (dot != std::string::npos && (ext.empty() || ext.size() > 3)) return false;
    for (char c : base + ext)
        if (!dos_name_char(c, wildcards)) return false;
    return device_of(name).empty();
}

std::string device_in(const std::string& path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos) end = path.size();
        std::string device = device_of(path.substr(start, end - start));
        if (!device.empty()) return device;
        // Steps over the separator. After the last piece start becomes size() + 1, which ends the
        // loop.
        start = end + 1;
    }
    return "";
}

std::string device_refusal(const std::string& device) {
    return "holds the device name " + device +
           ", which DOS opens as a device whatever the extension";
}

std::string dos_path(std::string text, bool wildcards_last) {
    std::replace(text.begin(), text.end(), '/', '\\');
    // A trailing backslash must be caught here: getline yields no empty last piece, so "DOCS\"
    // would otherwise pass as "DOCS". A doubled one in the middle gives an empty piece, which
    // is_dos_name refuses.
    if (text.empty() || text.size() > text_length || text.front() == '\\' || text.back() == '\\')
        return "";
    std::stringstream parts(text);
    std::string part;
    std::vector<std::string> pieces;
    while (std::getline(parts, part, '\\')) pieces.push_back(part);
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (!is_dos_name(pieces[i], wildcards_last && i + 1 == pieces.size())) return "";
    return upper(text);
}

// For "Install Disk 1" kept is "INSTALL DISK 1", 14 characters. The number is "1", which leaves 11
// - 1 - 1 = 9 characters for the head: "INSTALL D", then a blank and the number. The result is
// empty when no character of the name fits a label.
std::string volume_label_from_name(const std::string& name) {
    std::string kept;
    for (char c : upper(name))
        if (label_char(c)) kept += c;
    kept = trim_blanks(kept);
    if (kept.size() <= 11) return kept;
    // When the text is all digits, find_last_not_of gives npos and the sum wraps to 0, so the
    // whole text counts as the number.
    std::size_t digits = kept.find_last_not_of("0123456789") + 1;
    std::string number = kept.substr(digits);
    // A number of up to 9 digits leaves at least one character for the head beside the blank.
    // Longer ones would leave none or wrap the subtraction below, so the text is simply cut.
    if (number.empty() || number.size() > 9) return trim_blanks(kept.substr(0, 11));
    std::string head = trim_blanks(kept.substr(0, digits));
    // The inner trim avoids two blanks in a row: "INSTALL DISK 12" is cut to "INSTALL " and
    // becomes "INSTALL 12".
    return trim_blanks(head.substr(0, 11 - number.size() - 1)) + " " + number;
}

bool is_volume_label(const std::string& label) {
    if (label.empty() || label.size() > 11 || label[0] == ' ') return false;
    return std::all_of(label.begin(), label.end(), label_char);
}

}  // namespace mkdisks
