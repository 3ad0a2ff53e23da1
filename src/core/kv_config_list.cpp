/*
 * Keeps added texts unique without regard to case and the list within its maximum, cutting from
 * the end.
 */
#include "core/kv_config_list.h"

#include <algorithm>

void KV_config_list::add(const UnicodeString& text) {
    const UnicodeString entry = text.trim_left();
    if (entry.is_empty()) return;
    if (const int i = index_of(entry); i >= 0) remove(i);
    if (sorted_) {
        const auto at = std::find_if(items_.begin(), items_.end(),
                                     [&](const UnicodeString& s) { return entry.compare_ic(s) < 0; });
        items_.insert(at, entry);
    } else {
        items_.insert(items_.begin(), entry);
    }
    // One add lengthens the list by one at most, so a single removal is enough. In a sorted list
    // the entry dropped is the last in order, which can be the new text itself.
    if (max_count_ > 0 && count() > max_count_) items_.pop_back();
}

int KV_config_list::index_of(const UnicodeString& text) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].equals_ic(text)) return static_cast<int>(i);
    return -1;
}

void KV_config_list::remove(int index) {
    if (index >= 0 && index < count()) items_.erase(items_.begin() + index);
}

void KV_config_list::assign(std::vector<UnicodeString> texts) {
    items_ = std::move(texts);
    if (max_count_ > 0 && count() > max_count_) items_.resize(static_cast<std::size_t>(max_count_));
}
