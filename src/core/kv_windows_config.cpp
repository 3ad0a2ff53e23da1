/*
 * Moves window placements between the settings and live windows. Entries are looked up by Id, and
 * each one passes its size, position and state to or from a Window_Placement_Target. Storing under
 * a new name adds an entry, while restoring an unknown name leaves the form alone. A size or
 * position field holding not_set is skipped on restore, so the form keeps its own value there.
 */
#include "core/kv_windows_config.h"

namespace {

// The least part of a window, in pixels, that stays on the desktop.
constexpr int visible_margin_px = 100;

// The value names the class library gives the window states.
const char* const window_state_names[] = {"wsNormal", "wsMinimized", "wsMaximized"};

// Handles one axis, so it serves left and top alike. On a desktop from 0 to 1920, a window 400
// wide at 1900 moves to 1820 and one at -350 moves to -300; both then show 100 pixels.
int keep_on_desktop(int start, int size, int desk_start, int desk_end) {
    if (start + size - visible_margin_px < desk_start) return desk_start - size + visible_margin_px;
    if (desk_end < start + visible_margin_px) return desk_end - visible_margin_px;
    return start;
}

} // namespace

void KV_window_config::publish(Property_Visitor& v) {
    v.property("Id", id);
    v.always_stored("Left", left, not_set);
    v.always_stored("Top", top, not_set);
    v.always_stored("Width", width, not_set);
    v.always_stored("Height", height, not_set);
    v.enumeration("WindowState", window_state, Window_State::normal, window_state_names);
    v.property("Data", data);
}

std::string KV_window_config::apply_to_form(Window_Placement_Target& form) const {
    // Size goes first because the position check below reads width and height back from the form,
    // which also covers an entry without a stored size.
    if (width != not_set) form.set_width(width);
    if (height != not_set) form.set_height(height);
    const Window_Rect desk = form.desktop_rect();
    if (left != not_set)
        form.set_left(keep_on_desktop(left, form.width(), desk.left, desk.left + desk.width));
    if (top != not_set) form.set_top(keep_on_desktop(top, form.height(), desk.top, desk.top + desk.height));
    form.set_window_state(window_state);
    return data;
}

void KV_window_config::capture_form(const Window_Placement_Target& form, const std::string& new_data) {
    Window_State state;
    Window_Rect current;
    Window_Rect normal;
    // Leaving before the first assignment keeps the earlier placement and data whole.
    if (!form.placement(state, current, normal)) return;
    const Window_Rect& r = state == Window_State::normal ? current : normal;
    left = r.left;
    top = r.top;
    width = r.width;
    height = r.height;
    window_state = state == Window_State::maximised ? Window_State::maximised : Window_State::normal;
    data = new_data;
}

KV_window_config& KV_windows_config::add_item() {
    // Each entry has its own heap block, so references handed out earlier survive growth of the
    // vector, until clear destroys the entries.
    items_.push_back(std::make_unique<KV_window_config>());
    return *items_.back();
}

KV_window_config* KV_windows_config::find(const std::string& name) {
    for (auto& item : items_)
        if (item->id == name) return item.get();
    return nullptr;
}

std::string KV_windows_config::restore_window(const std::string& name, Window_Placement_Target& form) {
    const KV_window_config* entry = find(name);
    return entry != nullptr ? entry->apply_to_form(form) : std::string();
}

void KV_windows_config::store_window(const std::string& name, const Window_Placement_Target& form,
                                     const std::string& data) {
    if (name.empty()) return;
    KV_window_config* entry = find(name);
    if (entry == nullptr) {
        entry = &add_item();
        entry->id = name;
    }
    entry->capture_form(form, data);
}
