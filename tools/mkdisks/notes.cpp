// The notes of a build: files left out, and TULO.INI against what the disks ship.
#include "tools/mkdisks/notes.h"

#include <algorithm>
#include <set>

#include "install/sysconfig/tulo_driver_keys.h"
#include "tools/mkdisks/host_file.h"
#include "tools/mkdisks/names.h"

namespace mkdisks {

namespace {

// The sets that the driver check counts as known drivers (not the suite set).
constexpr int driver_sets[] = {5, 4, 0, 1, 2};

// Each line of TULO.INI with its header, as the installer's INI model reads
// it: lines end in LF (a CR before it dropped), blanks around a line go, a
// Ctrl-Z ends the file, lines ahead of the first header belong to no section.
void note_drivers(const layout& l, const product_index& index, const bytes& tulo_ini,
                  std::vector<std::string>* notes) {
    std::string text(tulo_ini.begin(), std::find(tulo_ini.begin(), tulo_ini.end(), '\x1a'));
    std::string header;
    bool in_section = false;
    int line_number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t first = line.find_first_not_of(' ');
        line = first == std::string::npos
                   ? ""
                   : line.substr(first, line.find_last_not_of(' ') - first + 1);
        if (!line.empty() && line[0] == '[') {
            header = line;
            in_section = true;
            continue;
        }
        const char* value = in_section ? tulo_driver_value(header.c_str(), line.c_str()) : nullptr;
        if (!value) continue;
        std::string name = upper(value);
        std::string stored = "SYSTEM\\" + name;
        std::string where = "TULO.INI line " + std::to_string(line_number) + " names driver " + name;
        if (!index.files.count(stored)) {
            notes->push_back(where + ", which the product does not hold as " + stored);
            continue;
        }
        bool known = false;
        for (int set : driver_sets)
            for (const std::string& entry : l.sets[set].names) known = known || entry == stored;
        if (!known)
            notes->push_back(where +
                             ", which no driver file set holds: the installer's driver check "
                             "calls it unknown");
    }
}

}  // namespace

std::vector<std::string> product_notes(const layout& l, const product_index& index,
                                       const std::string& product) {
    std::vector<std::string> notes;
    // The completion text tells the user to type "TRV", whatever the layout
    // says; only the start batch file TRV.BAT answers that command.
    if (l.has_text[batch_file_text] && l.text[batch_file_text] != "TRV.BAT")
        notes.push_back("batch file " + l.text[batch_file_text] +
                        ": the installer's completion text tells the user to type \"TRV\" to start the "
                        "product, which only batch file = TRV.BAT makes true");
    std::set<std::string> packed;
    for (const archive_plan& a : l.archives) packed.insert(a.files.begin(), a.files.end());
    for (const auto& [name, file] : index.files)
        if (!packed.count(name)) notes.push_back(file.host_path + " is in no archive");

    auto tulo_ini = index.files.find("TULO.INI");
    if (tulo_ini == index.files.end()) {
        notes.push_back(
            "the product has no TULO.INI; without it the installer cannot recognise an "
            "installed copy (to replace, upgrade or remove it)");
        return notes;
    }
    bytes text;
    std::string error;
    if (read_host_file(product + "/" + tulo_ini->second.host_path, &text, &error) == 0)
        note_drivers(l, index, text, &notes);
    else
        notes.push_back(error);
    return notes;
}

}  // namespace mkdisks
