// The JSON parser on any bytes (read as UTF-8), checked against a strict reference:
// a document the reference reads must read here to the same tree, and what we
// print of it must be strict JSON again. Ours may read more (its leniency).
#include "crash64/json.h"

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

nlohmann::json tree_of(const json::jelement& e) {
    switch (e.type) {
    case json::jelement::type_object: {
        const auto& o = static_cast<const json::jobject&>(e);
        nlohmann::json out = nlohmann::json::object();
        std::vector<UnicodeString> keys;
        o.get_properties(keys);
        for (const auto& k : keys)
            out[k.to_utf8()] = tree_of(*o.find(k));
        return out;
    }
    case json::jelement::type_array: {
        const auto& a = static_cast<const json::jarray&>(e);
        nlohmann::json out = nlohmann::json::array();
        for (std::size_t i = 0; i < a.size(); ++i)
            out.push_back(tree_of(a.at(i)));
        return out;
    }
    case json::jelement::type_string:
        return static_cast<const json::jvalue&>(e).text().to_utf8();
    case json::jelement::type_null:
        return nullptr;
    default:
        return nlohmann::json::parse(static_cast<const json::jvalue&>(e).text().to_utf8(), nullptr, false);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    // The reference stops reading at a zero byte, as if the text ended there; no
    // JSON text holds one raw, so both read what comes before it.
    text = text.substr(0, text.find('\0'));
    const UnicodeString wide = UnicodeString::from_utf8(text);
    json::jelement* raw = nullptr;
    const bool ours_ok = json::parse(wide, raw);
    const std::unique_ptr<json::jelement> ours(raw);
    if (ours_ok) {
        (void)ours->to_string();
        json::jobject o;
        json::parse(wide, o);
    }
    const nlohmann::json reference = nlohmann::json::parse(text, nullptr, false);
    if (reference.is_discarded() || depth_of(text) > json::max_nesting_depth) return 0;
    if (!ours_ok) std::abort();
    if (tree_of(*ours) != reference) std::abort();
    const nlohmann::json again = nlohmann::json::parse(ours->to_string().to_utf8(), nullptr, false);
    if (again != reference) std::abort();
    return 0;
}
