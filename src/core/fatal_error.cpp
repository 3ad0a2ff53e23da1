#include "core/fatal_error.h"

#include "core/ui_services.h"

#include <cstdlib>

namespace {

// TODO(issue 2): take these from the KV text table once it is in the library.
UnicodeString error_caption() {
    return UnicodeString::ascii("Error");
}
UnicodeString out_of_memory_text() {
    return UnicodeString::ascii("Out of memory. The program will be closed.");
}

} // namespace

void show_error_box(const UnicodeString& text) {
    ui_services().show_error_box(text, error_caption());
}

void fatal_out_of_memory() noexcept {
    // Building the texts may itself fail for want of memory; the exit must
    // happen regardless.
    try {
        show_error_box(out_of_memory_text());
    } catch (...) {
    }
    std::exit(1);
}

void no_operation() {}
