// The generic undo and redo history: a bounded stack of steps with a current
// index, the captions of the undo and redo commands and the filling of their
// drop-down lists. The model's view history derives from it and fills the hooks.
// GUI thread only.
#pragma once

#include "core/kv_str.h"
#include "platform/unicode_string.h"

#include <functional>
#include <vector>

// One reversible change, linked into the list of its entry.
class Undo_Item {
public:
    virtual ~Undo_Item() = default;
    virtual void undo() {}
    virtual void redo() {}

    Undo_Item* previous = nullptr;
    Undo_Item* next = nullptr;
};

// One entry of the history: its items, oldest first, and further entries
// chained behind it that together form one compound step.
class Stack_Entry {
public:
    explicit Stack_Entry(UnicodeString caption = {}) : caption(std::move(caption)) {}
    // Deletes the entry's items, first to last (not the chained entries: the
    // history deletes whole chains).
    virtual ~Stack_Entry();
    Stack_Entry(const Stack_Entry&) = delete;
    Stack_Entry& operator=(const Stack_Entry&) = delete;

    // True when the entry has no items and no chained next entry.
    virtual bool is_empty() const { return first_item == nullptr && next_entry == nullptr; }
    virtual void before_undo() {}
    virtual void undo(); // the items from last to first
    virtual void after_undo() {}
    virtual void before_redo() {}
    virtual void redo(); // the items from first to last
    virtual void after_redo() {}

    // Takes ownership of item and appends it.
    void add_item(Undo_Item* item);
    // Takes ownership of entry and chains it behind the last entry of this chain.
    void chain(Stack_Entry* entry);

    UnicodeString caption;
    Undo_Item* first_item = nullptr;
    Undo_Item* last_item = nullptr;
    Stack_Entry* previous_entry = nullptr;
    Stack_Entry* next_entry = nullptr;
    void* extra = nullptr; // free for the derived history; the base never reads it
};

// One item of an undo or redo drop-down, handed to add_menu_item.
struct MENU_ITEM_type {
    int index = -1; // target step; -1 for the clear command
    KvStr caption;  // system code page
    KvStr hint;
    std::function<void()> click;
};

class KV_Undo_Redo {
public:
    // A maximum depth below 1 counts as 1.
    KV_Undo_Redo(UnicodeString undo_caption, UnicodeString redo_caption, int maximum_depth, int menu_count);
    virtual ~KV_Undo_Redo();
    KV_Undo_Redo(const KV_Undo_Redo&) = delete;
    KV_Undo_Redo& operator=(const KV_Undo_Redo&) = delete;

    bool can_undo() const { return count_ > 0 && current_ >= 0; }
    bool can_redo() const { return count_ > 0 && count_ != current_ + 1; }
    void undo() { undo_to(current_); }
    void redo() { redo_to(current_ + 1); }
    // Undoes the steps current down to target; a target outside 0 .. current does nothing.
    void undo_to(int target);
    // Redoes the steps current + 1 up to target; a target outside current + 1 .. count - 1 does nothing.
    void redo_to(int target);
    // Takes ownership of entry (null does nothing); the redo branch is lost and a
    // full history drops its oldest step.
    void push(Stack_Entry* entry);
    // Pushes the entry, or deletes it when it is empty.
    void push_if_not_empty(Stack_Entry* entry);
    void clear();
    // "undo caption: step caption"; for an index without a step only the command word.
    UnicodeString undo_caption(int index) const;
    UnicodeString undo_caption() const { return undo_caption(current_); }
    UnicodeString redo_caption(int index) const;
    UnicodeString redo_caption() const { return redo_caption(current_ + 1); }
    // Fills a drop-down through clear_menu and add_menu_item, then changed().
    void fill_menu(void* links, bool undo_side);

    int count() const { return count_; }
    int current() const { return current_; }
    int maximum_depth() const { return static_cast<int>(steps_.size()); }
    int menu_count() const { return menu_count_; }
    Stack_Entry* step(int index) const;

protected:
    virtual void before_undo() {}
    virtual void after_undo(Stack_Entry*) {}
    virtual void before_redo() {}
    virtual void after_redo(Stack_Entry*) {}
    virtual void changed() {}
    virtual void add_menu_item(void* /*links*/, const MENU_ITEM_type& /*item*/) {}
    virtual void clear_menu(void* /*links*/) {}

private:
    void delete_step(int index);

    int count_ = 0;
    std::vector<Stack_Entry*> steps_; // first entry of each step's chain
    UnicodeString undo_caption_;
    UnicodeString redo_caption_;
    int menu_count_;
    int current_ = -1;
};
