// Stored names as the archive program shows them and as DOS takes them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sfx {

// The text with every control character shown as ^ and a letter (ESC as ^[,
// DEL as ^?) and every byte beyond ASCII as ?, so that no name can steer
// the terminal or the installer's screen.
std::string visible(const std::string& text);

// A stored name as lines show it and NAMEs match it: \ taken for /, "./" at
// its start and a directory's trailing / dropped. Empty for the top folder
// itself ("./").
std::string shown_name(const std::string& stored);

enum class name_verdict {
    dos_name,     // every component an 8.3 name
    not_dos,      // a root, a drive, . or .., or a component that is no 8.3 name
    device,       // a component that DOS opens as a device
};

// The upper-case DOS components of a shown name.
name_verdict dos_components(const std::string& shown, std::vector<std::string>* components);

// The length below the drive's root of `destination_below_root` characters
// of destination, then the last `count` of `components` (when `count` is
// less than their number) or all of them.
std::size_t length_below_root(std::size_t destination_below_root, const std::vector<std::string>& components,
                              std::size_t count);

}  // namespace sfx
