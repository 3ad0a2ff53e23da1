// The lists of recently used model files as the main window shows them: in
// drop-down menus of the ribbon and in the pane of the application menu. The
// lists themselves live in the settings (newest first, no duplicates, capped);
// these classes show them, hand a chosen path to the window and take a path off
// a list when the window asks. GUI thread only.
#pragma once

#include "platform/unicode_string.h"

#include <functional>

class KV_config_list;
class QAction;
class QMenu;
class QWidget;

class LastOpenedFiles {
public:
    // Answers whether the path is to be taken off the recent list (a file that
    // could not be opened, say).
    using Open_Callback = std::function<bool(const UnicodeString& path)>;

    virtual ~LastOpenedFiles() = default;
    // Rebuilds what is shown from the lists.
    virtual void refresh() = 0;

    // Binds the recent list (and an optional pinned list; neither owned) and refreshes.
    void set_list(KV_config_list* recent, KV_config_list* pinned = nullptr);
    void set_open_callback(Open_Callback callback) { open_callback_ = std::move(callback); }
    // With a pinned list, to_pinned moves the path from the recent list to the
    // front of the pinned one, and a pinned path is otherwise left alone; in
    // every other case the path goes to the front of the recent list.
    void add(const UnicodeString& path, bool to_pinned = false);
    // Takes the path off the recent list, and off the pinned list too with from_pinned.
    void remove(const UnicodeString& path, bool from_pinned = false);
    // Hands the path to the callback; a true answer takes it off the recent list.
    void open(const UnicodeString& path);

    KV_config_list* recent() const { return recent_; }
    KV_config_list* pinned() const { return pinned_; }

private:
    KV_config_list* recent_ = nullptr;
    KV_config_list* pinned_ = nullptr;
    Open_Callback open_callback_;
};

// The list in a drop-down menu, rebuilt each time the menu opens: an optional
// caption, then one entry per file ("&1 name" ... "&9 name", "&A name" ...),
// whose tip is the full path. An empty list shows the empty text (when set) as
// a disabled entry: a menu with nothing in it opens as a box too small to see
// that still takes the next click.
class LastOpenedFilesMenu final : public LastOpenedFiles {
public:
    explicit LastOpenedFilesMenu(QMenu& menu);
    void set_caption(const UnicodeString& caption) { caption_ = caption; }
    void set_empty_text(const UnicodeString& text) { empty_text_ = text; }
    void refresh() override;

private:
    QMenu& menu_;
    UnicodeString caption_;
    UnicodeString empty_text_;
};

// The list in the pane of the application menu: the pinned files first, then the
// recent ones. Each item is an action of the pane whose data is the full path and
// whose "pinned" property the pane's pin toggles. The application menu calls
// on_popup when it opens and take_over_pins when it closes.
class LastOpenedFilesExtraPane final : public LastOpenedFiles {
public:
    explicit LastOpenedFilesExtraPane(QWidget& pane);
    void refresh() override;
    // refresh, then the chained handler when there is one.
    void on_popup();
    // Pins set in the pane join the pinned list; pins cleared put the path back
    // at the top of the recent list.
    void take_over_pins();
    void set_chained_popup(std::function<void()> handler) { chained_popup_ = std::move(handler); }

private:
    QAction* add_item(const UnicodeString& path, bool pinned);

    QWidget& pane_;
    std::function<void()> chained_popup_;
};

// The caption of the k-th entry (from 1) of a recent-file menu for path.
UnicodeString recent_file_caption(int k, const UnicodeString& path);
