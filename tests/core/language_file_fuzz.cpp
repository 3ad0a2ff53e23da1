// Fuzz target of the language-file reader: any bytes are read or refused, never
// crash; included files are only queued.
#include "core/Localization.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Strings texts;
    texts.read_language_text(std::string_view(reinterpret_cast<const char*>(data), size),
                             UnicodeString(u"/nonexistent/lang"));
    const int entries = texts.count();
    (void)texts.get(" missing key ");
    (void)texts.language_id();
    if (texts.count() < entries) std::abort();
    return 0;
}
