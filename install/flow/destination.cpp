// Destination selection: not built yet.
#include "install/flow/flow.h"

char destination_dir[path_size] = {};
char previous_dir[path_size] = {};

int16_t choose_destination() { return step_not_available(); }
int16_t locate_existing_copy(bool) { return step_not_available(); }
int16_t locate_previous_copy() { return step_not_available(); }
int16_t locate_suite() { return step_not_available(); }
void create_product_tree() {}
