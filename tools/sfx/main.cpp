// The archive program DISKn.EXE: the host options, the DOS arguments, then
// the archive of its own file (or of --archive FILE) unpacked into DEST.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/host/paths.h"
#include "tools/sfx/sfx.h"

namespace sfx {

namespace {

// Writers say lines too; each line goes out whole.
std::mutex output_lock;

}  // namespace

void say(const std::string& line) { say_lines(line + "\r\n"); }

void say_lines(const std::string& lines) {
    std::lock_guard<std::mutex> hold(output_lock);
    std::fwrite(lines.data(), 1, lines.size(), stdout);
    std::fflush(stdout);
}

}  // namespace sfx

int main(int argc, char** argv) {
    // libarchive turns every DOS time into local time; without TZ the C
    // library looks at /etc/localtime again for each one. The same zone, read once.
    if (!getenv("TZ")) setenv("TZ", ":/etc/localtime", 1);
    std::string archive_file;
    std::vector<std::string> args =
        host::start(argc, argv, "sfx", "sfx 1.0", sfx::usage_text, {{"--archive", &archive_file}});
    sfx::options opts;
    std::string error;
    int parsed = sfx::parse_arguments(args, &opts, &error);
    if (parsed == 1) {
        std::printf("Usage: %s [HOST OPTIONS] %s", args[0].c_str(), sfx::usage_text);
        host::exit_process(sfx::exit_done);
    }
    // The banner has no colon: the installer takes a line with a colon as
    // its 12th character for a progress line.
    std::string own_name = args[0].substr(args[0].find_last_of("\\:/") + 1);
    sfx::say("Self-extracting archive " + host::upper_ascii(own_name));
    if (parsed != 0) {
        sfx::say(error + " (-h shows the usage).");
        host::exit_process(sfx::exit_bad_parameters);
    }
    host::exit_process(sfx::unpack_archive(opts, archive_file.empty() ? "/proc/self/exe" : archive_file));
}
