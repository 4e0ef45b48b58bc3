// Every file operation of the platform on any DOS path, over a drive whose
// tree holds links inside, links out, a dangling link and a loop: nothing
// outside the drive is ever created, changed or removed.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/dos.h"
#include "platform/host/paths.h"
#include "tests/fuzz/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

// Runs one file operation per input on a drive C whose tree holds symbolic links, beside a folder
// named outside with one file in it. The input picks the operation, a resolve mode and up to two
// paths. The resolver's answer is checked first, then the operation runs through the dos
// functions, and several operations undo what they made. At the end the outside folder, the text
// and mode of its file and the machine's top folder must be as before, and lay_out_tree restores
// the drive for the next input.
void make_link(const std::string& target, const std::string& relative) {
    std::error_code ignored;
    // symlink_status looks at the link and not at its target, so the dangling link and the loop
    // count as present and are not made a second time.
    if (!fs::is_symlink(fs::symlink_status(fuzz::host_path(relative), ignored)))
        fs::create_symlink(target, fuzz::host_path(relative), ignored);
}

// Whatever an operation left in a folder beyond the tree goes again, so that
// the tree stays small.
void remove_all_but(const std::string& relative, const std::vector<std::string>& keep) {
    std::error_code ignored;
    // With an error_code a missing folder gives an empty walk instead of an exception; on the
    // first call c does not exist yet.
    for (const auto& entry : fs::directory_iterator(fuzz::host_path(relative), ignored)) {
        std::string name = entry.path().filename().string();
        // remove_all takes away a link itself and leaves its target alone.
        if (std::find(keep.begin(), keep.end(), name) == keep.end()) fs::remove_all(entry.path(), ignored);
    }
}

// The drive's tree, put back after each operation.
void lay_out_tree() {
    std::error_code ignored;
    remove_all_but("c", {"DIR", "INLINK", "OUTLINK", "ABSOUT.TXT", "DANGLE.TXT", "LOOP"});
    remove_all_but("c/DIR", {"SUB", "FILE.TXT", "RELOUT.TXT", "UP"});
    remove_all_but("c/DIR/SUB", {});
    fs::create_directories(fuzz::host_path("c/DIR/SUB"), ignored);
    if (!fs::exists(fuzz::host_path("c/DIR/FILE.TXT"))) fuzz::write_host_file("c/DIR/FILE.TXT", "inside");
    make_link("DIR", "c/INLINK");
    make_link("../outside", "c/OUTLINK");
    make_link(fuzz::host_path("outside/SECRET.TXT"), "c/ABSOUT.TXT");
    make_link("../../outside/SECRET.TXT", "c/DIR/RELOUT.TXT");
    make_link("NOWHERE.TXT", "c/DANGLE.TXT");
    make_link("..", "c/DIR/UP");
    make_link("LOOP", "c/LOOP");
    // Operation 9 can change the mode, and the next input should not depend on it.
    chmod(fuzz::host_path("c/DIR/FILE.TXT").c_str(), 0644);
}

// Without an error_code this throws if the folder is gone, so removing the outside folder would
// not go unnoticed.
std::vector<std::string> names_in(const std::string& relative) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fuzz::host_path(relative)))
        names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        fs::create_directories(fuzz::host_path("outside"));
        fuzz::write_host_file("outside/SECRET.TXT", "outside");
        lay_out_tree();
        // The profile comes last, since its drive folder c is made by lay_out_tree.
        fuzz::load_machine("[machine]\ncwd = C:\\\n[drives]\nC = c\n");
        return true;
    }();
    (void)ready;
    FuzzedDataProvider in(data, size);
    int operation = in.ConsumeIntegralInRange(0, 11);
    auto mode = static_cast<host::resolve_mode>(in.ConsumeIntegralInRange(0, 2));
    std::string path = in.ConsumeRandomLengthString(120);
    std::string other = in.ConsumeRemainingBytesAsString();
    path.resize(std::strlen(path.c_str()));
    other.resize(std::strlen(other.c_str()));

    host::resolved_path where;
    int error = 0;
    if (host::resolve_dos_path(path.c_str(), mode, &where, &error) == 0) {
        std::string root = fuzz::host_path("c");
        // This compares path text. Whether a link on the way leads out shows in the checks after
        // the operation.
        fuzz::check(where.host.compare(0, root.size(), root) == 0, "a resolved path lies in its drive");
        fuzz::check(where.dos.size() >= 3 && where.dos[1] == ':' && where.dos[2] == '\\', "a DOS form");
    }
    switch (operation) {
    case 0:
    case 1:
    case 2: {
        const char* modes[] = {"rb", "wb", "a+"};
        if (dos::file* f = dos::open_file(path.c_str(), modes[operation])) {
            if (operation != 0) dos::write_text(f, "written");
            dos::close_file(f);
            // A file opened for appending stays, and lay_out_tree removes it if it is not part of
            // the tree.
            if (operation == 1) dos::delete_file(path.c_str());
        }
        break;
    }
    case 3:
        if (dos::rewrite_file(path.c_str(), "rewritten", 9) == 0) dos::delete_file(path.c_str());
        break;
    case 4: dos::delete_file(path.c_str()); break;
    case 5:
        if (dos::make_directory(path.c_str()) == 0) dos::remove_directory(path.c_str());
        break;
    case 6: dos::remove_directory(path.c_str()); break;
    case 7:
        // A rename that worked is turned back, so the tree keeps its names.
        if (dos::rename_file(path.c_str(), other.c_str()) == 0) dos::rename_file(other.c_str(), path.c_str());
        break;
    case 8: {
        dos::find_data found;
        int count = 0;
        for (int r = dos::find_first(path.c_str(), dos::attr_directory | dos::attr_hidden, &found); r == 0 && count < 64;
             r = dos::find_next(&found), ++count)
            fuzz::check(std::strlen(found.name) <= 12, "a found name is an 8.3 name");
        break;
    }
    case 9: {
        unsigned attributes = 0;
        if (dos::get_attributes(path.c_str(), &attributes) == 0) {
            dos::set_attributes(path.c_str(), attributes | dos::attr_read_only);
            // The second call leaves out the read-only bit, so the file can be written again.
            dos::set_attributes(path.c_str(), attributes & ~dos::attr_read_only & ~dos::attr_directory);
        }
        break;
    }
    case 10:
        dos::change_directory(path.c_str());
        // Back to the root, so that a relative path in the next input starts from the same place.
        dos::change_directory("C:\\");
        break;
    default: {
        char current[96];
        // Drives count from A = 0, so 2 is C, the drive the profile sets up.
        dos::get_current_directory(2, current, sizeof current);
        break;
    }
    }
    fuzz::check(names_in("outside") == std::vector<std::string>{"SECRET.TXT"}, "nothing appears outside");
    fuzz::check(fuzz::read_host_file("outside/SECRET.TXT") == "outside", "nothing outside changes");
    struct stat info {};
    fuzz::check(stat(fuzz::host_path("outside/SECRET.TXT").c_str(), &info) == 0 && (info.st_mode & 0777) == 0644,
                "nothing outside is made read-only");
    std::vector<std::string> top = names_in("");
    // The two are c and outside.
    fuzz::check(top.size() == 2, "nothing appears beside the drive");
    lay_out_tree();
    return 0;
}
