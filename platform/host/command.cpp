// The command interpreter of the host: splits a command line, runs the
// built-in COPY, and starts any other program directly, never through a
// host shell, so that no text in a command line can change what is run.
#include "platform/host/command.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/dos.h"
#include "platform/host/paths.h"

namespace host {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Characters that end a redirection target.
bool ends_target(char c) { return is_blank(c) || c == '<' || c == '>' || c == '|' || c == '"'; }

bool is_nul_device(const std::string& name) {
    std::string upper = upper_ascii(name);
    return upper == "NUL" || upper == "NUL:";
}

void say(bool quiet, const char* text) {
    if (!quiet) std::printf("%s\n", text);
}

void say_not_copied(bool quiet) { say(quiet, "        0 file(s) copied"); }

// True when both host paths name the same file, so that a copy onto itself
// is refused before the destination is emptied.
bool same_host_file(const std::string& a, const std::string& b) {
    struct stat first {}, second {};
    if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool is_ignored_copy_switch(const std::string& word) {
    // Binary copying is all this COPY does, so these change nothing.
    std::string upper = upper_ascii(word);
    return upper == "/B" || upper == "/V" || upper == "/Y" || upper == "/-Y";
}

int try_program(const std::string& candidate, std::string* dos_path) {
    resolved_path where;
    int ignored = 0;
    if (resolve_dos_path(candidate.c_str(), resolve_mode::existing, &where, &ignored) != 0) return -1;
    if (where.is_directory) return -1;
    *dos_path = where.dos;
    return 0;
}

}  // namespace

int split_command_line(const char* line, std::vector<std::string>* words, bool* to_nul) {
    words->clear();
    *to_nul = false;
    if (!line) return 0;
    std::string word;
    bool in_word = false;
    auto end_word = [&] {
        if (in_word) words->push_back(word);
        word.clear();
        in_word = false;
    };
    const char* at = line;
    while (*at) {
        char c = *at;
        if (c == '"') {
            // A quoted stretch may hold blanks and redirection characters.
            in_word = true;
            for (++at; *at && *at != '"'; ++at) word += *at;
            if (*at == '"') ++at;
        } else if (is_blank(c)) {
            end_word();
            ++at;
        } else if (c == '<' || c == '|') {
            words->clear();
            return -1;
        } else if (c == '>') {
            end_word();
            ++at;
            if (*at == '>') ++at;
            while (*at == ' ' || *at == '\t') ++at;
            std::string target;
            while (*at && !ends_target(*at)) target += *at++;
            // Only the output can be thrown away; a file would need a
            // second place to write to that nobody has asked for.
            if (!is_nul_device(target)) {
                words->clear();
                return -1;
            }
            *to_nul = true;
        } else {
            in_word = true;
            word += c;
            ++at;
        }
    }
    end_word();
    return 0;
}

int find_command_program(const std::string& word, std::string* dos_path) {
    std::size_t name_start = word.find_last_of("\\/:");
    std::string name = name_start == std::string::npos ? word : word.substr(name_start + 1);
    if (name.empty()) return -1;
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        // A .BAT would need a batch interpreter; only programs are tried.
        if (try_program(word + ".COM", dos_path) == 0) return 0;
        return try_program(word + ".EXE", dos_path);
    }
    std::string extension = upper_ascii(name.substr(dot + 1));
    if (extension != "COM" && extension != "EXE") return -1;
    return try_program(word, dos_path);
}

int copy_command(const std::vector<std::string>& words, bool quiet) {
    std::vector<std::string> names;
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i].size() > 1 && words[i][0] == '/') {
            if (!is_ignored_copy_switch(words[i])) {
                if (!quiet) std::printf("Invalid switch - %s\n", words[i].c_str());
                return 1;
            }
            continue;
        }
        names.push_back(words[i]);
    }
    if (names.size() < 2) {
        say(quiet, "Required parameter missing");
        return 1;
    }
    if (names.size() > 2) {
        say(quiet, "Too many parameters");
        return 1;
    }

    resolved_path source;
    int ignored = 0;
    if (resolve_dos_path(names[0].c_str(), resolve_mode::existing, &source, &ignored) != 0 ||
        source.is_directory) {
        if (!quiet) std::printf("File not found - %s\n", names[0].c_str());
        say_not_copied(quiet);
        return 1;
    }
    std::string target = names[1];
    resolved_path destination;
    if (resolve_dos_path(target.c_str(), resolve_mode::creation, &destination, &ignored) != 0) {
        say(quiet, "Invalid directory");
        say_not_copied(quiet);
        return 1;
    }
    if (destination.is_directory) {
        // Into a directory: the file keeps its name.
        target = destination.dos + (destination.is_root ? "" : "\\") + source.last_name;
        if (resolve_dos_path(target.c_str(), resolve_mode::creation, &destination, &ignored) != 0 ||
            destination.is_directory) {
            say_not_copied(quiet);
            return 1;
        }
    }
    if (destination.exists && same_host_file(source.host, destination.host)) {
        say(quiet, "File cannot be copied onto itself");
        say_not_copied(quiet);
        return 1;
    }

    dos::unique_file from(dos::open_file(source.dos.c_str(), "rb"));
    if (!from) {
        say_not_copied(quiet);
        return 1;
    }
    dos::unique_file to(dos::open_file(destination.dos.c_str(), "wb"));
    if (!to) {
        say(quiet, "File creation error");
        say_not_copied(quiet);
        return 1;
    }
    bool copied = true;
    unsigned char block[4096];
    for (;;) {
        std::size_t got = dos::read_bytes(from.get(), block, sizeof block);
        if (got > 0 && dos::write_bytes(to.get(), block, got) != got) {
            copied = false;
            break;
        }
        if (got < sizeof block) break;
    }
    if (dos::close_file(to.release()) != 0) copied = false;
    if (!copied) {
        // A half-written copy is worse than none.
        dos::delete_file(destination.dos.c_str());
        say(quiet, "Insufficient disk space");
        say_not_copied(quiet);
        return 1;
    }
    say(quiet, "        1 file(s) copied");
    return 0;
}

}  // namespace host

int dos::run_command_line(const char* line) {
    std::vector<std::string> words;
    bool to_nul = false;
    if (host::split_command_line(line, &words, &to_nul) != 0 || words.empty()) return -1;
    if (host::upper_ascii(words[0]) == "COPY") return host::copy_command(words, to_nul);

    std::string program;
    if (host::find_command_program(words[0], &program) != 0) {
        if (!to_nul) std::printf("Bad command or file name\n");
        return -1;
    }
    std::vector<std::string> args = words;
    args[0] = program;
    child_result result{0, 0};
    int error_number = 0;
    // Our own buffered output must come before the child's.
    std::fflush(stdout);
    int started = to_nul ? dos::run_program_captured(
                               program.c_str(), args, [](const char*, std::size_t) {}, &result, &error_number)
                         : dos::run_program(program.c_str(), args, &result, &error_number);
    if (started != 0) return -1;
    return result.exit_code;
}
