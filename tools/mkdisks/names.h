// DOS names as the installer stores them: 8.3 names, upper case, folders
// joined with a backslash.
#pragma once

#include <cstddef>
#include <string>

namespace mkdisks {

// A text field of the installer holds this many characters.
constexpr std::size_t text_length = 95;

std::string upper(std::string text);
bool equal_ignoring_case(const std::string& a, const std::string& b);

// One 8.3 name: 1 to 8 characters, optionally a dot and 1 to 3 more; not a device.
bool is_dos_name(const std::string& name, bool wildcards = false);

// The device (CON, AUX, CLOCK$ ...) that a name or a folder of a path is
// named after, whatever its extension; empty when there is none.
std::string device_in(const std::string& path);

// The refusal's text for a name that device_in finds a device in.
std::string device_refusal(const std::string& device);

// A relative DOS path of 8.3 names; '/' is taken for '\'. Gives the stored
// form (upper case, backslashes) or an empty string when it is no such path.
std::string dos_path(std::string text, bool wildcards_last = false);

// The label of a disk: from its name, upper case, characters a label cannot
// hold left out, cut to 11 characters keeping a number the name ends in
// ("Install Disk 1" gives "INSTALL D 1").
std::string volume_label_from_name(const std::string& name);

// Whether a text is a volume label as it stands (upper case): 1 to 11 characters of
// letters, digits, blanks and the characters DOS allows in names.
bool is_volume_label(const std::string& label);

}  // namespace mkdisks
