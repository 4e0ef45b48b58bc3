// Which TULO.INI lines name a driver, as the runtime reads them: "driver" in
// any section, "keyboard" and "serial" in [system], "generic" and "specific"
// in [ui], the key followed by blanks and '='. Key prefixes and headers are
// compared without regard to case. The driver check and the disk builder's
// notes both ask here, so they never disagree; it needs nothing else.
#pragma once

namespace tulo_driver_keys {

inline char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool starts_with(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (upper(*text) != upper(*prefix)) return false;
    return true;
}

inline bool same(const char* a, const char* b) {
    while (*a && upper(*a) == upper(*b)) ++a, ++b;
    return *a == '\0' && *b == '\0';
}

}  // namespace tulo_driver_keys

// The driver's name as written behind the '=' (its leading blanks skipped),
// or null when the line of the section `header` ("[system]" as read) names
// no driver: "drivers" or "keyboardType" is another key.
inline const char* tulo_driver_value(const char* header, const char* line) {
    using tulo_driver_keys::same;
    using tulo_driver_keys::starts_with;
    const char* rest = nullptr;
    if (starts_with(line, "driver")) {
        rest = line + 6;
    } else if (same(header, "[system]")) {
        if (starts_with(line, "keyboard")) rest = line + 8;
        else if (starts_with(line, "serial")) rest = line + 6;
    } else if (same(header, "[ui]")) {
        if (starts_with(line, "generic")) rest = line + 7;
        else if (starts_with(line, "specific")) rest = line + 8;
    }
    if (!rest) return nullptr;
    while (*rest == ' ') ++rest;
    if (*rest != '=') return nullptr;
    ++rest;
    while (*rest == ' ') ++rest;
    return rest;
}
