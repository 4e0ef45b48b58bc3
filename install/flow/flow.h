// Installer flow: start-up and exit, the install description, the scenario
// screens, destination selection and the first-run hand-off.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "install/common/settings.h"

// ---- Start-up and exit (installer.cpp) -------------------------------------

extern int16_t removal_mode;

void parse_command_line(int count, const char* const vector[]);
const char* code_text(char letter);
// The title text shown centred in the title window.
extern const char* const title_text;
// The program's own path, the first element of the argument vector.
extern char program_path[path_size];
// The whole start-up and main flow; does not return.
[[noreturn]] void installer_main(int count, const char* const vector[]);

// ---- Install description (install_description.cpp) ------------------------

dos::file* open_install_description();
void read_install_description();
// Reads a description from an open file into settings. 0, or -1 with a
// message in error (error_size bytes) when the description is refused.
int parse_install_description(dos::file* f, product_settings* settings, char* error,
                              std::size_t error_size);
constexpr int drive_list_capacity = 26;
extern char drive_list[drive_list_capacity][3];
int list_drives(bool all);

// ---- Scenario screens (scenario.cpp) ---------------------------------------

extern int16_t suite_hosted;
void welcome_loop();
int16_t ask_suite_present();
int16_t reinstall_menu();
int16_t new_or_replace_menu();
int16_t standalone_removal_screen();

// ---- Destination selection (destination.cpp) -------------------------------

int16_t choose_destination();
int16_t locate_existing_copy(bool version_test);
int16_t locate_previous_copy();
int16_t locate_suite();
void create_product_tree();

// ---- Installation runs (installation.cpp) ----------------------------------

enum install_mode : int16_t { mode_fresh = 0, mode_replace = 1, mode_new_directory = 2 };
int16_t run_installation(int16_t mode);
int16_t install_into_suite();
int16_t reinstall_drivers(const file_set& set);
// Shows the loading text and puts KERNEL.EXE of the destination in place of
// the installer; when it cannot start, one line on standard error and exit 1.
[[noreturn]] void launch_product(const char* text);

// ---- First-run hand-off (handoff.cpp) --------------------------------------

void bootmend_handoff();
int write_status_file(const char* text);
