// The TULO.INI model on any file: a load and save without a change leaves
// the bytes alone, a set reads back after a reload, and setting the same
// value again gives the same bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>

#include "install/common/ini_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Letters, digits and what else a name may hold; never empty.
std::string name_of(const std::string& raw, const char* allowed, const char* fallback) {
    std::string name;
    for (char c : raw)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c != '\0' && std::strchr(allowed, c)))
            name.push_back(c);
    return name.empty() ? fallback : name;
}

// The value a reload shows for "key = value": the line cut to 255
// characters, trailing blanks gone, the text after its first '=' with
// leading blanks skipped.
std::string value_read_back(const std::string& key, const std::string& value) {
    std::string line = key + " = " + value;
    if (line.size() > 255) line.resize(255);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::size_t at = line.find('=') + 1;
    while (at < line.size() && line[at] == ' ') ++at;
    return line.substr(at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (std::filesystem::create_directories(fuzz::host_path("c/T")),
                               fuzz::load_machine("[drives]\nC = c\n"), true);
    (void)ready;
    FuzzedDataProvider in(data, size);
    std::string section = name_of(in.ConsumeRandomLengthString(16), "_-", "system");
    std::string key = name_of(in.ConsumeRandomLengthString(24), " _-.;", "key");
    if (key[0] == ' ' || key[0] == ';') key.insert(0, "k");
    std::string value = name_of(in.ConsumeRandomLengthString(300), " _-.,:;=\\[]", "v");
    while (!value.empty() && value.back() == ' ') value.pop_back();
    while (!value.empty() && (value[0] == ' ' || value[0] == '=')) value.erase(0, 1);
    if (value.empty()) value = "v";
    std::string file = in.ConsumeRemainingBytesAsString();
    fuzz::write_host_file("c/T/TULO.INI", file);

    fuzz::check(ini_load("C:\\T") == 0, "the file loads");
    char out[400];
    ini_get_string(out, sizeof out, section.c_str(), key.c_str());
    fuzz::check(ini_save() == 0, "a save without a change");
    fuzz::check(fuzz::read_host_file("c/T/TULO.INI") == file, "a save without a change keeps the bytes");

    fuzz::check(ini_load("C:\\T") == 0, "the file loads again");
    fuzz::check(ini_set_string(section.c_str(), key.c_str(), value.c_str()) == 0, "a set");
    fuzz::check(ini_save() == 0, "the save of a set");
    std::string first = fuzz::read_host_file("c/T/TULO.INI");

    fuzz::check(ini_load("C:\\T") == 0, "the saved file loads");
    fuzz::check(ini_get_string(out, sizeof out, section.c_str(), key.c_str()) != nullptr, "the key is found");
    fuzz::check(value_read_back(key, value) == out, "a set reads back");
    ini_set_string(section.c_str(), key.c_str(), value.c_str());
    fuzz::check(ini_save() == 0, "the second save");
    fuzz::check(fuzz::read_host_file("c/T/TULO.INI") == first, "the same set twice gives the same bytes");
    return 0;
}
