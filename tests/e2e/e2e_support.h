// Temporary DOS machines and headless runs of the real programs.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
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

// An archive program at `program` (relative to the machine's folder): a copy
// of the sfx program with the files `names` of the machine's folder `from`
// appended as a ZIP archive by Python's zipfile. False when it failed.
bool make_archive_program(const temp_machine& m, const std::string& program, const std::string& from,
                          const std::vector<std::string>& names);

struct run_result {
    int status = -1;           // exit status, or 128+signal
    std::string screens;       // the --screens file
    std::string error_output;  // standard error
    std::string output;        // standard output
};

// Runs argv (argv[0] the program) with stdin /dev/null and its output in the
// files (the same file for both is allowed); a run over 60 s is killed.
// The exit status, or 128+signal.
int run_argv(const std::vector<std::string>& argv, const std::string& output_file, const std::string& error_file);

// DOS commands run in DOSBox, headless (SDL's dummy drivers, a HOME of its
// own in the machine's folder), each as one -c, then exit; what DOSBox
// printed in *output when asked. The exit status, or 128+signal.
int run_in_dosbox(const temp_machine& m, const std::vector<std::string>& commands, std::string* output = nullptr);

// Runs a program headless with --machine, --keys and --screens; stdin is /dev/null.
run_result run_program(const temp_machine& m, const std::string& program, const std::string& keys,
                       const std::vector<std::string>& args = {},
                       const std::vector<std::string>& host_options = {});
run_result run_install(const temp_machine& m, const std::string& keys,
                       const std::vector<std::string>& args = {},
                       const std::vector<std::string>& host_options = {});

// Bytes that deflate cannot shrink (the high bytes of a xorshift generator),
// the same for the same seed: product files that keep an archive program busy.
std::string noise(std::size_t size, std::uint32_t seed);

// The screens of a dump, each 25 rows joined with newlines.
std::vector<std::string> split_screens(const std::string& dump);
bool contains(const std::string& text, const std::string& part);
// Whether the pop-up box is on the screen (its top-left corner on row 9).
bool popup_open(const std::string& screen);
// Main-window text of a screen with the frame and margins removed, rows
// joined with single spaces, so that wrapped sentences can be searched.
// Text of a screen area, rows joined with single spaces.
std::string area_text(const std::string& screen, int column, int row, int width, int height);
std::string main_text(const std::string& screen);
std::string popup_text(const std::string& screen);

// A run of the installer with what each wait showed: "popup: " and the
// pop-up's text while one is open, else the main window's text.
struct screen_run : run_result {
    std::vector<std::string> screens_list;
    std::vector<std::string> shown;
};
screen_run run_screens(const temp_machine& m, const std::string& keys,
                       const std::vector<std::string>& args = {},
                       const std::vector<std::string>& host_options = {});
// The texts in order: each must appear in a later wait than the one before.
::testing::AssertionResult shows_in_order(const screen_run& r, const std::vector<std::string>& texts);

}  // namespace e2e
