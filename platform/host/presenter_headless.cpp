// The presenter without a terminal: nothing is drawn and no keyboard exists,
// so every key comes from the key script. Also the choice of presenter.
#include "platform/host/presenter.h"

namespace host {

namespace {

int beeps = 0;

void present_nothing() {}
int no_key(bool) { return -1; }
void count_beep() { ++beeps; }
void nothing_to_do() {}

const presenter* active = &headless_presenter;

}  // namespace

const presenter headless_presenter = {present_nothing, no_key,        count_beep,
                                      nothing_to_do,   nothing_to_do, nothing_to_do};

int headless_beeps() { return beeps; }

void select_presenter(const presenter* chosen) { active = chosen ? chosen : &headless_presenter; }

const presenter& active_presenter() { return *active; }

}  // namespace host
