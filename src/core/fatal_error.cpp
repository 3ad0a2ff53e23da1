#include "core/fatal_error.h"

#include "core/Kv_localization.h"
#include "core/ui_services.h"

#include <cstdlib>

namespace {

// Entries of the built-in KV text table.
constexpr int kv_text_error_caption = 26; // "warning.error"
constexpr int kv_text_out_of_memory = 52; // "error.out_of_memory"

UnicodeString error_caption() {
    return kv_text(kv_text_error_caption);
}
UnicodeString out_of_memory_text() {
    return kv_text(kv_text_out_of_memory);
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
