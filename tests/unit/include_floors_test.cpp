// The floors of install/: every include of a file of install/ runs down the
// floors or stays in its own folder, and only platform/ talks to the host.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::filesystem::path source_root = std::filesystem::path(FIXTURE_DIR) / ".." / "..";

// The folders of install/, top floor first. A file may include the headers
// of its own folder and of every floor below its own; folders that share a
// floor do not include each other. platform/ lies below them all.
const std::vector<std::vector<std::string>> install_floors = {
    {"flow"},
    {"media", "dialogues"},
    {"tui"},
    {"sysconfig"},
    {"common"},
};

// The floor of a folder of install/, 0 at the top; -1 for a folder on no
// floor.
int floor_of(const std::string& folder) {
    for (std::size_t floor = 0; floor < install_floors.size(); ++floor)
        for (const std::string& name : install_floors[floor])
            if (name == folder) return static_cast<int>(floor);
    return -1;
}

// Why a file in the folder `from` of install/ may not include `header`, or
// empty when it may. `quoted` tells "header" from <header>.
std::string include_fault(const std::string& from, const std::string& header, bool quoted) {
    int from_floor = floor_of(from);
    if (from_floor < 0) return "the including file is on no floor";
    if (!quoted) {
        // The C++ library headers have neither a ".h" nor a folder; anything
        // else (<unistd.h>, <sys/stat.h>, <ncurses.h>) talks to the host.
        if (header.find('/') != std::string::npos || header.find('.') != std::string::npos)
            return "a host header: only platform/ talks to the host";
        return "";
    }
    if (header.rfind("platform/", 0) == 0) return "";
    if (header.rfind("install/", 0) != 0) return "outside install/ and platform/";
    std::string rest = header.substr(std::string("install/").size());
    std::size_t slash = rest.find('/');
    if (slash == std::string::npos) return "a header at the top of install/ stands on no floor";
    std::string to = rest.substr(0, slash);
    int to_floor = floor_of(to);
    if (to_floor < 0) return "install/" + to + " is on no floor";
    if (to == from) return "";
    if (to_floor < from_floor) return "runs up the floors";
    if (to_floor == from_floor) return "install/" + to + " shares the floor of install/" + from;
    return "";
}

struct include_line {
    std::string file;  // below install/
    int line = 0;
    std::string header;
    bool quoted = false;
};

std::vector<include_line> includes_of_install() {
    static const std::regex include_pattern(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<include_line> found;
    const std::filesystem::path install = source_root / "install";
    // Every file, whatever its extension: an include can name any of them
    // (a .inc, a .hpp), and its own includes then count as the includer's.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(install)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::string text;
        for (int number = 1; std::getline(in, text); ++number) {
            std::smatch match;
            if (!std::regex_search(text, match, include_pattern)) continue;
            found.push_back({entry.path().lexically_relative(install).generic_string(), number,
                             match[2].str(), match[1].str() == "\""});
        }
    }
    return found;
}

// The folder of a file below install/, "(top)" for one directly in it.
std::string folder_of(const std::string& file) {
    std::size_t slash = file.find('/');
    return slash == std::string::npos ? "(top)" : file.substr(0, slash);
}

TEST(IncludeFloors, RuleRefusesEveryArrowThatRunsUpOrSidewaysOrToTheHost) {
    struct rule_case {
        const char* name;
        const char* from;
        const char* header;
        bool quoted;
        bool allowed;
    };
    const rule_case cases[] = {
        {"own folder", "common", "install/common/file_utils.h", true, true},
        {"one floor down", "tui", "install/common/install_log.h", true, true},
        {"several floors down", "flow", "install/common/settings.h", true, true},
        {"beside media, down to the screen", "dialogues", "install/tui/tui.h", true, true},
        {"the platform", "common", "platform/dos.h", true, true},
        {"a C++ library header", "common", "cstdio", false, true},
        {"the base up to the screen", "common", "install/tui/tui.h", true, false},
        {"analysis up to the screen", "sysconfig", "install/tui/tui.h", true, false},
        {"screen up to the dialogues", "tui", "install/dialogues/dialogues.h", true, false},
        {"media up to the flow", "media", "install/flow/flow.h", true, false},
        {"media to the dialogues beside it", "media", "install/dialogues/dialogues.h", true, false},
        {"dialogues to media beside them", "dialogues", "install/media/media.h", true, false},
        {"a header at the top of install/", "tui", "install/settings.h", true, false},
        {"a folder on no floor", "flow", "install/extra/extra.h", true, false},
        {"a file directly in install/", "(top)", "install/tui/tui.h", true, false},
        {"a tool's header", "media", "tools/archive.h", true, false},
        {"a POSIX header", "common", "unistd.h", false, false},
        {"a POSIX header in a folder", "common", "sys/stat.h", false, false},
        {"the terminal library", "tui", "ncurses.h", false, false},
    };
    for (const rule_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(include_fault(c.from, c.header, c.quoted).empty(), c.allowed)
            << include_fault(c.from, c.header, c.quoted);
    }
}

TEST(IncludeFloors, EveryIncludeOfInstallRunsDownTheFloors) {
    std::vector<include_line> includes = includes_of_install();
    ASSERT_FALSE(includes.empty());
    std::string faults;
    for (const include_line& i : includes) {
        std::string fault = include_fault(folder_of(i.file), i.header, i.quoted);
        if (!fault.empty())
            faults += "install/" + i.file + ":" + std::to_string(i.line) + ": " + (i.quoted ? "\"" : "<") +
                      i.header + (i.quoted ? "\"" : ">") + ": " + fault + "\n";
    }
    EXPECT_EQ(faults, "");
}

TEST(IncludeFloors, EveryFolderOfInstallIsOnAFloorAndEveryFloorIsAFolder) {
    std::vector<std::string> folders, files_at_top;
    for (const auto& entry : std::filesystem::directory_iterator(source_root / "install")) {
        std::string name = entry.path().filename().string();
        if (entry.is_directory()) {
            folders.push_back(name);
            EXPECT_GE(floor_of(name), 0) << "install/" << name << " is on no floor";
        } else {
            files_at_top.push_back(name);
        }
    }
    EXPECT_EQ(files_at_top, std::vector<std::string>{}) << "every file of install/ lives on a floor";
    for (const std::vector<std::string>& floor : install_floors)
        for (const std::string& name : floor)
            EXPECT_NE(std::find(folders.begin(), folders.end(), name), folders.end())
                << "install/" << name << " is missing";
}

// The README's Layout section has an item per floor, top first, naming its
// folders as `install/NAME` (description).
TEST(IncludeFloors, ReadmeNamesTheSameFloorsInTheSameOrder) {
    std::ifstream in(source_root / "README.md");
    ASSERT_TRUE(in) << "README.md";
    std::vector<std::string> items;  // each with its continuation lines
    bool in_layout = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) in_layout = line == "## Layout";
        if (!in_layout) continue;
        if (line.rfind("- `install/", 0) == 0)
            items.push_back(line);
        else if (line.rfind("  ", 0) == 0 && !items.empty())
            items.back() += line;
    }
    static const std::regex floor_folder(R"(`install/([a-z_]+)` \()");
    std::vector<std::vector<std::string>> readme_floors;
    for (const std::string& item : items) {
        std::vector<std::string> floor;
        for (std::sregex_iterator m(item.begin(), item.end(), floor_folder), end; m != end; ++m)
            floor.push_back((*m)[1].str());
        readme_floors.push_back(floor);
    }
    EXPECT_EQ(readme_floors, install_floors);
}

}  // namespace
