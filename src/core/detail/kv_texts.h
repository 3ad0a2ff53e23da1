// The control library's built-in texts, generated from tools/data/kv_texts.txt.
#pragma once

namespace detail {

struct Kv_Text_Entry {
    const char* key; // empty for a reserved entry
    const char16_t* default_text;
};

inline constexpr int kv_builtin_text_count = 92;
extern const Kv_Text_Entry kv_builtin_texts[kv_builtin_text_count];

} // namespace detail
