// Fuzz target of the settings reader: any text loads as far as it fits, and what
// is then written reads back to the same text.
#include "core/ifc_config.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // No file name: nothing is read from or written to disk.
    Ifc_Config first(UnicodeString{});
    first.load_from_text(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string text = first.to_text();
    Ifc_Config second(UnicodeString{});
    if (!second.load_from_text(text)) std::abort();
    if (second.to_text() != text) std::abort();
    return 0;
}
