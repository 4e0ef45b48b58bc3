// The INI model: TULO.INI read into sections of lines, looked up and changed
// in memory, and written back whole only when something was changed.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "install/common/file_utils.h"
#include "install/common/ini_file.h"

namespace {

struct ini_section {
    std::string header;  // "[system]" as read, comment behind it included
    std::vector<std::string> lines;
};

struct ini_model {
    char file_path[path_size] = {};
    // Lines ahead of the first header: no lookup sees them, but a rewrite
    // must not lose them.
    std::vector<std::string> leading_lines;
    std::vector<ini_section> sections;
    int16_t changed = 0;
};

ini_model model;

// Leading and trailing spaces removed; tabs stay.
std::string trimmed(const std::string& line) {
    std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    std::size_t last = line.find_last_not_of(' ');
    return line.substr(first, last - first + 1);
}

std::string bracketed(const char* name) {
    if (name[0] == '[') return name;
    return std::string("[") + name + "]";
}

ini_section* find_section(const char* name) {
    std::string header = bracketed(name);
    for (ini_section& section : model.sections)
        if (equal_ignoring_case(section.header.c_str(), header.c_str())) return &section;
    return nullptr;
}

// A prefix match, as the runtime reads it: "setupMode" also has a line
// "setupModeOld = 1".
bool line_has_key(const std::string& line, const char* key) {
    return starts_with_ignoring_case(line.c_str(), key) && line.find('=') != std::string::npos;
}

std::string* find_line(ini_section* section, const char* key) {
    for (std::string& line : section->lines)
        if (line_has_key(line, key)) return &line;
    return nullptr;
}

// The value of the line holding the key; null when there is none.
const char* find_value(const char* section_name, const char* key) {
    ini_section* section = find_section(section_name);
    if (!section) return nullptr;
    const std::string* line = find_line(section, key);
    if (!line) return nullptr;
    return skip_blanks(line->c_str() + line->find('=') + 1);
}

}  // namespace

void ini_discard() {
    model.leading_lines.clear();
    model.sections.clear();
    model.changed = 0;
}

int ini_load(const char* directory) {
    ini_discard();
    path_join(model.file_path, {directory, "TULO.INI"});
    dos::unique_file file(dos::open_file(model.file_path, "r"));
    if (!file) return -1;
    try {
        std::string line;
        while (read_physical_line(line, file.get())) {
            std::string text = trimmed(line);
            if (!text.empty() && text[0] == '[')
                model.sections.push_back(ini_section{std::move(text), {}});
            else if (!model.sections.empty())
                model.sections.back().lines.push_back(std::move(text));
            else
                model.leading_lines.push_back(std::move(text));
        }
    } catch (const std::bad_alloc&) {
        // Half a file must never be written back: refuse it as a whole.
        ini_discard();
        return -1;
    }
    return 0;
}

int ini_save() {
    if (!model.changed) {
        ini_discard();
        return 0;
    }
    if (!model.file_path[0]) return -1;
    // The whole text first, then one safe replacement: a full disk or a kill
    // leaves the old file, never a cut one. Lines go out byte for byte, so a
    // NUL inside one does not end it.
    std::string text;
    try {
        auto add = [&text](const std::string& line) {
            text += line;
            text += "\r\n";
        };
        for (const std::string& line : model.leading_lines) add(line);
        for (const ini_section& section : model.sections) {
            add(section.header);
            for (const std::string& line : section.lines) add(line);
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (dos::rewrite_file(model.file_path, text.data(), text.size()) != 0) return -1;
    ini_discard();
    return 0;
}

char* ini_get_string(char* out, std::size_t out_size, const char* section, const char* key) {
    const char* value = find_value(section, key);
    if (!value) return nullptr;
    copy_text(out, out_size, value);
    return out;
}

int ini_get_bool(const char* section, const char* key) {
    const char* value = find_value(section, key);
    return (value && (value[0] == 'T' || value[0] == 't')) ? -1 : 0;
}

int ini_set_string(const char* section_name, const char* key, const char* value) {
    try {
        std::string text = std::string(key ? key : "") + " = " + (value ? value : "");
        if (text.size() > static_cast<std::size_t>(line_size - 1)) text.resize(line_size - 1);
        ini_section* section = find_section(section_name);
        if (!section) {
            // Built whole before it joins the model, so a failure leaves no
            // empty section behind.
            ini_section added{bracketed(section_name), {text}};
            model.sections.push_back(std::move(added));
        } else if (std::string* line = find_line(section, key)) {
            line->swap(text);
        } else {
            section->lines.push_back(std::move(text));
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    model.changed = -1;
    return 0;
}

int ini_set_int(const char* section, const char* key, int16_t value) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
    return ini_set_string(section, key, digits);
}

int ini_set_bool(const char* section, const char* key, int flag) {
    return ini_set_string(section, key, flag ? "true" : "false");
}

int ini_for_each_line(ini_visitor visitor) {
    // By index, so that a visitor that adds a line cannot leave the walk on
    // a moved list.
    int count = 0;
    for (std::size_t s = 0; s < model.sections.size(); ++s) {
        for (std::size_t l = 0; l < model.sections[s].lines.size(); ++l) {
            const ini_section& section = model.sections[s];
            if (visitor(section.header.c_str(), section.lines[l].c_str())) return -1;
            ++count;
        }
    }
    return count;
}
