// Diskette images for tests, made with the host's FAT tools: mkfs.fat
// (dosfstools) formats, mtools (mmd, mcopy, mattrib, mlabel) fills them in.
// Tests that need them are skipped with a message where the tools are missing.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/process.h"

extern char** environ;

namespace unit {

// Tools are looked up as the platform looks up DOSBox (host::find_program,
// on PATH only), so that a test is skipped exactly when a run would not find
// its tool.
inline bool have_image_tools() {
    for (const char* tool : {"mkfs.fat", "mcopy", "mmd", "mattrib", "mdir"})
        if (host::find_program(tool).empty()) return false;
    return true;
}

// Runs a tool without a shell, standard output into `output` when given.
// Its exit status, or -1 when it could not run.
inline int run_tool(const std::vector<std::string>& argv, std::string* output = nullptr) {
    std::string program = host::find_program(argv[0]);
    if (program.empty()) return -1;
    std::vector<char*> pointers;
    for (const std::string& word : argv) pointers.push_back(const_cast<char*>(word.c_str()));
    pointers.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    environment.emplace_back("MTOOLS_SKIP_CHECK=1");
    std::vector<char*> environment_pointers;
    for (std::string& entry : environment) environment_pointers.push_back(entry.data());
    environment_pointers.push_back(nullptr);
    char capture[] = "/tmp/tooloutput.XXXXXX";
    int capture_fd = mkstemp(capture);
    if (capture_fd < 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, capture_fd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    int started = posix_spawn(&child, program.c_str(), &actions, nullptr, pointers.data(),
                              environment_pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    if (started == 0) waitpid(child, &status, 0);
    if (output) {
        std::ifstream in(capture, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        *output = text.str();
    }
    close(capture_fd);
    unlink(capture);
    if (started != 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct image_file {
    std::string name;  // path on the image, "/" between folders, e.g. "SUB/FILE.TXT"
    std::string content;
};

// Formats `image` with mkfs.fat (the options after "-C IMAGE SIZE"), makes
// the folders in order and copies the files in. "" when done, else what failed.
inline std::string make_fat_image(const std::string& image, unsigned kilobytes,
                                  const std::vector<std::string>& format_options,
                                  const std::vector<std::string>& folders, const std::vector<image_file>& files) {
    std::error_code ignored;
    std::filesystem::remove(image, ignored);
    std::filesystem::create_directories(std::filesystem::path(image).parent_path(), ignored);
    std::vector<std::string> format = {"mkfs.fat", "-C", image, std::to_string(kilobytes)};
    format.insert(format.end(), format_options.begin(), format_options.end());
    if (run_tool(format) != 0) return "mkfs.fat failed";
    for (const std::string& folder : folders)
        if (run_tool({"mmd", "-i", image, "::" + folder}) != 0) return "mmd " + folder + " failed";
    std::string staged = image + ".file";
    for (const image_file& file : files) {
        std::ofstream(staged, std::ios::binary | std::ios::trunc) << file.content;
        if (run_tool({"mcopy", "-i", image, staged, "::" + file.name}) != 0) return "mcopy " + file.name + " failed";
    }
    std::filesystem::remove(staged, ignored);
    return "";
}

// The free bytes mdir reports for an image.
inline long long mdir_free_bytes(const std::string& image) {
    std::string listing;
    if (run_tool({"mdir", "-i", image, "::"}, &listing) != 0) return -1;
    std::size_t end = listing.find("bytes free");
    if (end == std::string::npos) return -1;
    std::size_t line = listing.rfind('\n', end);
    std::string digits;
    for (std::size_t i = line == std::string::npos ? 0 : line; i < end; ++i)
        if (listing[i] >= '0' && listing[i] <= '9') digits += listing[i];
    return digits.empty() ? -1 : std::stoll(digits);
}

// Bytes of a host file, and writing some of them in place.
inline std::string read_bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void patch_bytes(const std::string& path, std::size_t offset, const std::string& bytes) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace unit

#define SKIP_WITHOUT_IMAGE_TOOLS()                                                                \
    do {                                                                                          \
        if (!unit::have_image_tools())                                                            \
            GTEST_SKIP() << "needs mkfs.fat (dosfstools) and mcopy, mmd, mattrib, mdir (mtools)"; \
    } while (0)
