// Message texts of any bytes in a window of any size: nothing is written
// outside the window.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>

#include "install/flow/flow.h"
#include "install/tui/tui.h"
#include "platform/bios.h"
#include "tests/fuzz/fuzz_support.h"

// Fills the screen with a known pattern, takes a copy, opens a window whose place, size, margins
// and colour come from the input, and writes text into it. Then the cells outside the window's
// rectangle are compared with the copy. The screen and the windows are set up once, with the first
// input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        std::filesystem::create_directories(fuzz::host_path("c"));
        fuzz::load_machine("[drives]\nC = c\n");
        static const char* const questions[4] = {"", "", "", ""};
        ui_open(questions, code_text);
        copy_text(product.name, path_size, "Tarsivo");
        copy_text(product.phone, path_size, "555-0100");
        return true;
    }();
    (void)ready;
    FuzzedDataProvider in(data, size);
    int margin_x = in.ConsumeIntegralInRange(0, 3), margin_y = in.ConsumeIntegralInRange(0, 2);
    int x = in.ConsumeIntegralInRange(0, 79 - 2 * margin_x), y = in.ConsumeIntegralInRange(0, 24 - 2 * margin_y);
    // The ranges keep the window on the screen with at least one column and row inside its
    // margins. With margin_x 3, x goes up to 73 and w starts at 7, and x = 73 leaves exactly w =
    // 7.
    int w = in.ConsumeIntegralInRange(2 * margin_x + 1, 80 - x), h = in.ConsumeIntegralInRange(2 * margin_y + 1, 25 - y);
    int colour = in.ConsumeIntegralInRange(0, 11);
    bool centred = in.ConsumeBool();
    std::string argument = in.ConsumeRandomLengthString(120);
    std::string text = in.ConsumeRemainingBytesAsString();
    text.resize(std::strlen(text.c_str()));

    // A known pattern all over the screen, then the window and its text.
    bios::cell* screen = bios::video_memory();
    // 26 and 251 share no factor, so a pair of character and attribute comes back after 6,526
    // cells at the earliest. On one screen no two cells are alike, and a cell copied to another
    // place shows.
    for (int i = 0; i < bios::screen_columns * bios::screen_rows; ++i)
        screen[i] = {static_cast<std::uint8_t>('a' + i % 26), static_cast<std::uint8_t>(i % 251)};
    bios::cell before[bios::screen_columns * bios::screen_rows];
    // Taken before create_window, so that what the window itself draws is checked as well as its
    // text.
    std::memcpy(before, screen, sizeof before);
    create_window(main_window, x, y, w, h, margin_x, margin_y, colour);
    set_text_arg(argument.c_str());
    if (centred) set_centred();
    show_text(text.c_str());
    put_line(argument.c_str());
    show_text("");
    for (int row = 0; row < bios::screen_rows; ++row)
        for (int column = 0; column < bios::screen_columns; ++column) {
            if (column >= x && column < x + w && row >= y && row < y + h) continue;
            const bios::cell& now = screen[row * bios::screen_columns + column];
            const bios::cell& was = before[row * bios::screen_columns + column];
            fuzz::check(now.character == was.character && now.attribute == was.attribute,
                        "nothing is written outside the window");
        }
    return 0;
}
