// KV_config_list: a list of recent texts kept in the settings (recent files and
// the like), newest first, with an optional maximum length.
#pragma once

#include "platform/unicode_string.h"

#include <vector>

class KV_config_list {
public:
    // max_count 0 means no limit.
    explicit KV_config_list(int max_count = 0, bool sorted = false)
        : max_count_(max_count), sorted_(sorted) {}

    // Leading blanks are dropped and an empty text is ignored; an equal entry
    // (compared without regard to case) is removed first; the text goes to the
    // top, or to its sorted place in a sorted list; past the maximum the last
    // entry is dropped.
    void add(const UnicodeString& text);

    int count() const { return static_cast<int>(items_.size()); }
    const UnicodeString& operator[](int index) const { return items_.at(static_cast<std::size_t>(index)); }
    const std::vector<UnicodeString>& items() const { return items_; }
    // Index of an entry equal without regard to case, or -1.
    int index_of(const UnicodeString& text) const;
    void remove(int index);
    void clear() { items_.clear(); }
    int max_count() const { return max_count_; }
    bool sorted() const { return sorted_; }

    // Replaces the whole content as read from the settings (no trimming or
    // de-duplication, but the maximum still holds).
    void assign(std::vector<UnicodeString> texts);

private:
    std::vector<UnicodeString> items_;
    int max_count_;
    bool sorted_;
};
