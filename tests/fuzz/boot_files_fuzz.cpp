// CONFIG.SYS and AUTOEXEC.BAT of any bytes, with any change set: the
// copies keep every line in its place, and each line is as the user wrote
// it unless the change set names it (FILES, BUFFERS, a disabled line, a
// PATH line rebuilt without losing a directory and within the 127
// characters DOS reads).
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "install/common/install_log.h"
#include "install/common/settings.h"
#include "install/sysconfig/sysconfig.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using lines = std::vector<std::string>;

// The lines as DOS reads a boot file, written here on their own: a Ctrl-Z
// ends it, LF, CR LF, a lone CR and CRs before an LF end a line, trailing
// blanks go.
lines dos_lines(const std::string& bytes) {
    lines out;
    std::string line;
    bool open = false;
    auto end = [&] {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out.push_back(line);
        line.clear();
        open = false;
    };
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != 0x1A; ++i) {
        if (bytes[i] == '\n') {
            end();
        } else if (bytes[i] == '\r') {
            std::size_t next = i;
            while (next < bytes.size() && bytes[next] == '\r') ++next;
            if (next < bytes.size() && bytes[next] == '\n') i = next;
            end();
        } else {
            line.push_back(bytes[i]);
            open = true;
        }
    }
    if (open) end();
    return out;
}

// Lines of a copy, which ends every line in CR LF.
lines copy_lines(const std::string& bytes) {
    lines out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find("\r\n", at);
        fuzz::check(end != std::string::npos, "every line of a copy ends in CR LF");
        out.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

std::string upper(std::string text) {
    for (char& c : text) c = upper_ascii(c);
    return text;
}

bool begins(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

bool blank(char c) { return c == ' ' || c == '\t'; }

// Blanks or tabs, the keyword, blanks or tabs, '='.
bool setting_line_of(const std::string& line, const char* key) {
    std::string work = upper(line);
    std::size_t i = 0;
    while (i < work.size() && blank(work[i])) ++i;
    if (!begins(work.substr(i), key)) return false;
    i += std::string(key).size();
    while (i < work.size() && blank(work[i])) ++i;
    return i < work.size() && work[i] == '=';
}

// PATH, after "@" and "SET ", then a blank, '=', ';' or the end.
bool is_path_line(const std::string& line) {
    std::string work = upper(line);
    for (const char* lead : {"PATH", "SET PATH", "@PATH", "@SET PATH"}) {
        std::string prefix = lead;
        if (!begins(work, prefix)) continue;
        if (work.size() == prefix.size()) return true;
        char next = work[prefix.size()];
        if (blank(next) || next == '=' || next == ';') return true;
    }
    return false;
}

// "REM " put before the line once or more.
bool disabled_form_of(const std::string& out, const std::string& line) {
    std::string rest = out;
    int prefixes = 0;
    while (begins(rest, "REM ") && rest != line) {
        rest.erase(0, 4);
        ++prefixes;
    }
    return prefixes > 0 && rest == line;
}

// The rebuilt PATH line keeps every directory the line named.
bool path_form_of(const std::string& out, const std::string& line) {
    if (!is_path_line(line)) return false;
    if (!begins(out, line[0] == '@' ? "@SET PATH=" : "SET PATH=")) return false;
    if (out.size() > 127 || line.size() > 127) return false;
    std::string entries = out.substr(out.find('=') + 1);
    std::string work = upper(line);
    // Each non-empty piece after the keyword, blanks before it skipped, is there.
    std::size_t start = work.find("PATH") + 4;
    while (start < work.size() && work[start] == ' ') ++start;
    if (start < work.size() && work[start] == '=') ++start;
    std::string rest = work.substr(start);
    std::size_t at = 0;
    while (at <= rest.size()) {
        std::size_t end = rest.find(';', at);
        if (end == std::string::npos) end = rest.size();
        std::size_t piece_start = at;
        while (piece_start < end && rest[piece_start] == ' ') ++piece_start;
        std::string piece = rest.substr(piece_start, end - piece_start);
        if (!piece.empty() && (";" + entries + ";").find(";" + piece + ";") == std::string::npos) return false;
        at = end + 1;
    }
    return true;
}

std::string ascii_name(const std::string& raw) {
    std::string name;
    for (char c : raw)
        if (c > ' ' && c < 0x7F) name.push_back(c);
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (std::filesystem::create_directories(fuzz::host_path("c")),
                               fuzz::load_machine("[drives]\nC = c\n"), true);
    (void)ready;
    FuzzedDataProvider in(data, size);
    product = product_settings{};
    product.min_files = in.ConsumeIntegral<int16_t>();
    product.min_buffers = in.ConsumeIntegral<int16_t>();
    product.config_block_list = {ascii_name(in.ConsumeRandomLengthString(12))};
    product.autoexec_block_list = {ascii_name(in.ConsumeRandomLengthString(12))};
    copy_text(destination_dir, path_size, "C:\\PRODUCT");
    const uint16_t code = in.ConsumeIntegralInRange<uint16_t>(1, 15);
    std::string config = in.ConsumeRandomLengthString(2000);
    std::string autoexec = in.ConsumeRemainingBytesAsString();
    for (const char* copy : {"c/CONFIG.TRV", "c/AUTOEXEC.TRV"}) std::filesystem::remove(fuzz::host_path(copy));
    fuzz::write_host_file("c/CONFIG.SYS", config);
    fuzz::write_host_file("c/AUTOEXEC.BAT", autoexec);

    log_reset();
    process_boot_files(0);
    process_boot_files(code);
    const boot_analysis& found = boot_files_analysis();

    lines config_in = dos_lines(config), config_out = copy_lines(fuzz::read_host_file("c/CONFIG.TRV"));
    std::size_t added = 0;
    if (code & boot_change_files && !found.files_line) ++added;
    if (code & boot_change_buffers && !found.buffers_line) ++added;
    fuzz::check(config_out.size() == config_in.size() + added, "CONFIG.SYS keeps every line");
    for (std::size_t i = 0; i < added; ++i)
        fuzz::check(begins(config_out[i], i == 0 && code & boot_change_files && !found.files_line ? "FILES = " : "BUFFERS = "),
                    "a missing FILES or BUFFERS line comes first");
    for (std::size_t i = 0; i < config_in.size(); ++i) {
        const std::string& line = config_in[i];
        const std::string& out = config_out[i + added];
        if (out == line) continue;
        bool files = code & boot_change_files && setting_line_of(line, "FILES") && begins(out, "FILES = ");
        bool buffers = code & boot_change_buffers && setting_line_of(line, "BUFFERS") && begins(out, "BUFFERS = ");
        bool disabled = code & boot_change_block_list && disabled_form_of(out, line);
        fuzz::check(files || buffers || disabled, "a CONFIG.SYS line changes only as the code says");
    }

    lines autoexec_in = dos_lines(autoexec), autoexec_out = copy_lines(fuzz::read_host_file("c/AUTOEXEC.TRV"));
    fuzz::check(autoexec_out.size() == autoexec_in.size(), "AUTOEXEC.BAT keeps every line");
    for (std::size_t i = 0; i < autoexec_in.size(); ++i) {
        const std::string& line = autoexec_in[i];
        const std::string& out = autoexec_out[i];
        if (out == line) continue;
        bool disabled = code & boot_change_block_list && disabled_form_of(out, line);
        fuzz::check(disabled || path_form_of(out, line), "an AUTOEXEC.BAT line changes only as the code says");
    }
    return 0;
}
