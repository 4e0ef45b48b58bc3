// Key scripts of any text: loaded or refused with a reason, the same way
// each time.
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = fuzz::text_of(data, size);
    std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    std::string first_error, second_error;
    host::clear_keys();
    int first = host::load_key_text(text.c_str(), &first_error);
    host::clear_keys();
    int second = host::load_key_text(text.c_str(), &second_error);
    host::clear_keys();
    fuzz::check(first == 0 || first == -1, "0 or -1");
    fuzz::check(first == second && first_error == second_error, "the same answer each time");
    fuzz::check(first == 0 || !first_error.empty(), "a refusal says why");
    return 0;
}
