/*
 * Looks texts up by index in a fixed table and passes their keys to one process-wide callback when
 * it is set. kv_builtin_text bypasses the callback, kv_translate the table.
 */
#include "core/Kv_localization.h"

#include "core/detail/kv_texts.h"

#include <atomic>

namespace {

std::atomic<Kv_Text_Callback> g_callback{nullptr};

} // namespace

void set_kv_text_callback(Kv_Text_Callback callback) {
    g_callback.store(callback);
}

Kv_Text_Callback kv_text_callback() {
    return g_callback.load();
}

int kv_text_count() {
    return detail::kv_builtin_text_count;
}

const char* kv_text_key(int index) {
    if (index < 0 || index >= detail::kv_builtin_text_count) return "";
    return detail::kv_builtin_texts[index].key;
}

UnicodeString kv_text(int index) {
    if (index < 0 || index >= detail::kv_builtin_text_count) return {};
    const detail::Kv_Text_Entry& e = detail::kv_builtin_texts[index];
    // The pointer is loaded once for both test and call, so another thread removing the callback
    // in between cannot cause a null call.
    if (const Kv_Text_Callback cb = g_callback.load()) return cb(e.key);
    return UnicodeString(e.default_text);
}

UnicodeString kv_builtin_text(int index) {
    if (index < 0 || index >= detail::kv_builtin_text_count) return {};
    return UnicodeString(detail::kv_builtin_texts[index].default_text);
}

UnicodeString kv_translate(const char* key, const UnicodeString& default_text) {
    // An installed callback's answer stands even when empty; default_text is not a fallback for
    // it.
    if (const Kv_Text_Callback cb = g_callback.load()) return cb(key);
    return default_text;
}
