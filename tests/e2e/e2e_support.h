// Temporary DOS machines and headless runs of the real programs.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// A temporary folder holding a machine profile and the drive folders.
struct temp_machine {
    std::string root;

    temp_machine();
    ~temp_machine();
    temp_machine(const temp_machine&) = delete;
    temp_machine& operator=(const temp_machine&) = delete;

    std::string path(const std::string& relative) const;
    void write(const std::string& relative, const std::string& content) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    void make_dir(const std::string& relative) const;
    void copy_program(const std::string& program, const std::string& relative) const;
    // Writes machine.ini.
    void profile(const std::string& text) const;
};

// A small install description: product "Tarsivo", version "1.6", default
// directory \TARSIVO, suite \ZELWYN, required bytes 100000 (+198656).
std::string sample_description();
// The disk 1 folder of a standard machine: A: = disks/disk1, C: = c, and
// the hand-off done (C:\BOOTMEND.TRV says Complete) unless asked otherwise.
void standard_machine(const temp_machine& m, bool handoff_done = true,
                      const std::string& extra_profile = "");

struct run_result {
    int status = -1;           // exit status, or 128+signal
    std::string screens;       // the --screens file
    std::string error_output;  // standard error
};

// Runs a program headless with --machine, --keys and --screens; stdin is /dev/null.
run_result run_program(const temp_machine& m, const std::string& program, const std::string& keys,
                       const std::vector<std::string>& args = {},
                       const std::vector<std::string>& host_options = {});
run_result run_install(const temp_machine& m, const std::string& keys,
                       const std::vector<std::string>& args = {},
                       const std::vector<std::string>& host_options = {});

// The screens of a dump, each 25 rows joined with newlines.
std::vector<std::string> split_screens(const std::string& dump);
// The last screen of a run that waited at least once (before the exit dump).
bool contains(const std::string& text, const std::string& part);
// Main-window text of a screen with the frame and margins removed, rows
// joined with single spaces, so that wrapped sentences can be searched.
std::string main_text(const std::string& screen);
std::string popup_text(const std::string& screen);

}  // namespace e2e
