// Installation runs. The removal and the steps after the extraction are not
// built yet; their screens say so and go back one level.
#include "install/flow/flow.h"
#include "install/media/media.h"
#include "install/tui/tui.h"

int16_t step_not_available() {
    alert("This installation step is not available yet.", question::step_not_available);
    return -2;
}

int16_t run_installation(int16_t mode) {
    log_line("mode = %u", static_cast<int>(mode));
    if (mode == mode_fresh || mode == mode_new_directory) {
        if (choose_destination() != 0) return -2;
    }
    run_full_extraction(mode);
    return step_not_available();
}

int16_t install_into_suite() {
    if (locate_suite() != 0) return -2;
    run_set_extraction(product.sets[set_suite], true);
    return step_not_available();
}

int16_t reinstall_drivers(const file_set& set) {
    if (locate_existing_copy(true) != 0) return -2;
    run_set_extraction(set, false);
    return step_not_available();
}

int16_t remove_standalone_copy() { return step_not_available(); }
