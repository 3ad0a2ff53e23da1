// The check of texts that reach the program over its single-instance channel:
// any bytes give an answer, and an accepted text holds no control character.
#include "controls/Drag_and_drop.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    UnicodeString text;
    if (!is_acceptable_dde_text(std::string_view(reinterpret_cast<const char*>(data), size), text)) return 0;
    for (const char16_t c : text.view())
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) std::abort();
    if (text.is_empty()) std::abort();
    return 0;
}
