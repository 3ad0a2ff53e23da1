// The JSON parser on any bytes (read as UTF-8), checked against a strict reference:
// a document the reference reads must read here to the same tree, and what we
// print of it must be strict JSON again. Ours may read more (its leniency).
#include "crash64/json.h"
#include "json_reference.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Nesting of a text the reference accepted, without recursing.
int depth_of(const std::string& text) {
    int depth = 0, deepest = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// Ours on the text: whether it read, and what.
std::unique_ptr<json::jelement> read_ours(const std::string& text) {
    const UnicodeString wide = UnicodeString::from_utf8(text);
    json::jelement* raw = nullptr;
    const bool ok = json::parse(wide, raw);
    std::unique_ptr<json::jelement> read(raw);
    if (!ok) return nullptr;
    (void)read->to_string();
    json::jobject o;
    json::parse(wide, o);
    return read;
}

constexpr char utf8_byte_order_mark[] = "\xEF\xBB\xBF";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // The reference stops reading at a zero byte, as if the text ended there; no
    // JSON text holds one raw, so both read what comes before it.
    text = text.substr(0, text.find('\0'));
    std::unique_ptr<json::jelement> ours = read_ours(text);
    // The reference skips a byte order mark at the start, which ours reads as the start of a
    // word (as its scanner's rules say): the text after the marks is what both are to read alike
    // (after one mark the reference would skip the next one too).
    while (text.starts_with(utf8_byte_order_mark)) {
        text.erase(0, sizeof utf8_byte_order_mark - 1);
        ours = read_ours(text);
    }
    const nlohmann::json reference = nlohmann::json::parse(text, nullptr, false);
    if (reference.is_discarded() || depth_of(text) > json::max_nesting_depth) return 0;
    if (ours == nullptr) std::abort();
    if (reference_tree(*ours) != reference) std::abort();
    const nlohmann::json again = nlohmann::json::parse(ours->to_string().to_utf8(), nullptr, false);
    if (again != reference) std::abort();
    return 0;
}
