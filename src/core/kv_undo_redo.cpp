#include "core/kv_undo_redo.h"

#include "core/Localization.h"

#include <algorithm>

namespace {

UnicodeString clear_command_caption() {
    return program_texts.get("txt_clear_undo");
}

KvStr system_text(const UnicodeString& text) {
    KvStr s;
    s.assign_w(text.c_str());
    return s;
}

} // namespace

Stack_Entry::~Stack_Entry() {
    for (Undo_Item* item = first_item; item != nullptr;) {
        Undo_Item* next = item->next;
        delete item;
        item = next;
    }
}

void Stack_Entry::undo() {
    for (Undo_Item* item = last_item; item != nullptr; item = item->previous)
        item->undo();
}

void Stack_Entry::redo() {
    for (Undo_Item* item = first_item; item != nullptr; item = item->next)
        item->redo();
}

void Stack_Entry::add_item(Undo_Item* item) {
    if (item == nullptr) return;
    item->previous = last_item;
    item->next = nullptr;
    if (last_item != nullptr) {
        last_item->next = item;
    } else {
        first_item = item;
    }
    last_item = item;
}

void Stack_Entry::chain(Stack_Entry* entry) {
    if (entry == nullptr) return;
    Stack_Entry* last = this;
    while (last->next_entry != nullptr)
        last = last->next_entry;
    last->next_entry = entry;
    entry->previous_entry = last;
}

KV_Undo_Redo::KV_Undo_Redo(UnicodeString undo_caption, UnicodeString redo_caption, int maximum_depth,
                           int menu_count)
    : steps_(static_cast<std::size_t>(std::max(maximum_depth, 1)), nullptr),
      undo_caption_(std::move(undo_caption)), redo_caption_(std::move(redo_caption)),
      menu_count_(menu_count) {}

KV_Undo_Redo::~KV_Undo_Redo() {
    for (int i = 0; i < count_; ++i)
        delete_step(i);
}

Stack_Entry* KV_Undo_Redo::step(int index) const {
    return index >= 0 && index < count_ ? steps_[static_cast<std::size_t>(index)] : nullptr;
}

void KV_Undo_Redo::delete_step(int index) {
    Stack_Entry*& first = steps_[static_cast<std::size_t>(index)];
    for (Stack_Entry* entry = first; entry != nullptr;) {
        Stack_Entry* next = entry->next_entry;
        delete entry;
        entry = next;
    }
    first = nullptr;
}

void KV_Undo_Redo::undo_to(int target) {
    if (target < 0 || target > current_) return;
    before_undo();
    for (int i = current_; i >= target; --i) {
        Stack_Entry* last = steps_[static_cast<std::size_t>(i)];
        while (last != nullptr && last->next_entry != nullptr)
            last = last->next_entry;
        for (Stack_Entry* entry = last; entry != nullptr; entry = entry->previous_entry) {
            entry->before_undo();
            entry->undo();
            entry->after_undo();
        }
    }
    current_ = target - 1;
    after_undo(steps_[static_cast<std::size_t>(target)]);
    changed();
}

void KV_Undo_Redo::redo_to(int target) {
    if (target <= current_ || target >= count_) return;
    before_redo();
    for (int i = current_ + 1; i <= target; ++i) {
        for (Stack_Entry* entry = steps_[static_cast<std::size_t>(i)]; entry != nullptr;
             entry = entry->next_entry) {
            entry->before_redo();
            entry->redo();
            entry->after_redo();
        }
    }
    current_ = target;
    after_redo(steps_[static_cast<std::size_t>(target)]);
    changed();
}

void KV_Undo_Redo::push(Stack_Entry* entry) {
    if (entry == nullptr) return;
    for (int i = current_ + 1; i < count_; ++i)
        delete_step(i);
    count_ = current_ + 1;
    if (count_ == maximum_depth()) {
        delete_step(0);
        std::rotate(steps_.begin(), steps_.begin() + 1, steps_.begin() + count_);
        --count_;
    }
    steps_[static_cast<std::size_t>(count_)] = entry;
    ++count_;
    current_ = count_ - 1;
    changed();
}

void KV_Undo_Redo::push_if_not_empty(Stack_Entry* entry) {
    if (entry == nullptr) return;
    if (entry->is_empty()) {
        delete entry;
        return;
    }
    push(entry);
}

void KV_Undo_Redo::clear() {
    for (int i = 0; i < count_; ++i)
        delete_step(i);
    count_ = 0;
    current_ = -1;
    changed();
}

UnicodeString KV_Undo_Redo::undo_caption(int index) const {
    const Stack_Entry* entry = step(index);
    return entry == nullptr ? undo_caption_ : undo_caption_ + u": " + entry->caption;
}

UnicodeString KV_Undo_Redo::redo_caption(int index) const {
    const Stack_Entry* entry = step(index);
    return entry == nullptr ? redo_caption_ : redo_caption_ + u": " + entry->caption;
}

void KV_Undo_Redo::fill_menu(void* links, bool undo_side) {
    clear_menu(links);
    if (undo_side) {
        const int e = std::max(current_ - menu_count_, -1);
        for (int i = current_; i > e; --i) {
            const UnicodeString caption = UnicodeString::from_int(i - e) + u" " + step(i)->caption;
            add_menu_item(links,
                          {i, system_text(caption), system_text(undo_caption(i)), [this, i] { undo_to(i); }});
        }
    } else {
        const int end = std::min(count_, current_ + menu_count_ + 1);
        for (int i = current_ + 1; i < end; ++i) {
            const UnicodeString caption = UnicodeString::from_int(i - current_) + u" " + step(i)->caption;
            add_menu_item(links,
                          {i, system_text(caption), system_text(redo_caption(i)), [this, i] { redo_to(i); }});
        }
    }
    add_menu_item(links, {-1, system_text(clear_command_caption()), KvStr(), [this] { clear(); }});
    changed();
}
