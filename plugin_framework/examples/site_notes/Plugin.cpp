// site_notes: a sample plug-in. It shows itself in the viewer's window: a ribbon
// tab with a group of buttons of every kind, a gallery of notes, its entries in
// the 3D view's context menu and a tab sheet beside the view. The gallery's
// "Delete" item removes itself when clicked and "Clear" empties the gallery from
// inside its own click.
#include "site_notes_state.h"

#include "tessaline/Plugin_base.h"

#include <string>

namespace {

Site_Notes_State state;

class Plugin : public cpp::PluginBase {
public:
    explicit Plugin(void* module) : PluginBase(module, u"Site notes") {}

    void on_plugin_load(cpp::Host_Handle handle, bool flag, void* window) override {
        PluginBase::on_plugin_load(handle, flag, window);
        build_ribbon();
        build_gallery();
        state.sheet = cpp::create_tab_sheet(handle, u"Notes", true);
    }
    void on_button_click(std::int32_t number) override {
        if (number > 0 && number < Site_Notes_State::max_controls) ++state.clicks[number];
        if (number == state.item_delete_self) cpp::delete_gallery_item(plugin_handle, number);
        if (number == state.item_clear_all) cpp::clear_gallery(plugin_handle, state.gallery);
        if (number == state.add_note) {
            state.placement_inside_activate = false;
            const int before = state.placements;
            cpp::activate_tab_sheet(plugin_handle, state.sheet);
            state.placement_inside_activate = state.placements != before;
        }
    }
    void on_context_menu() override {
        ++state.context_menus;
        cpp::add_context_button_with_separator(plugin_handle, state.context_entry);
    }
    void on_gallery_item_context_menu(std::int32_t number) override {
        ++state.gallery_context_menus;
        state.gallery_context_item = number;
        cpp::add_context_button(plugin_handle, state.gallery_entry);
    }
    void on_tab_sheet_placement(const void* record) override {
        const auto& r = *static_cast<const tessaline_tab_sheet_placement*>(record);
        ++state.placements;
        state.placement_number = r.number;
        state.placement_window = r.window;
        state.placement_width = r.width;
        state.placement_height = r.height;
    }
    void on_tab_sheet_change(const void* record) override {
        const auto& r = *static_cast<const tessaline_tab_sheet_change*>(record);
        ++state.sheet_changes;
        state.sheet_change_number = r.number;
        state.sheet_change_state = r.state;
        if (r.state == 2) cpp::close_tab_sheet(plugin_handle, r.number);
    }

private:
    std::u16string picture(const char16_t* name) const { return get_data_file(name); }

    void build_ribbon() {
        const cpp::Host_Handle h = plugin_handle;
        const tessaline_event_fn click = button_click_callback;
        state.tab = cpp::create_tab(h, u"Site notes");
        state.group = cpp::create_group(h, state.tab, u"Notes");
        state.second_group = cpp::create_group(h, state.tab, u"Notes");
        state.add_note = cpp::create_button(h, state.group, click);
        cpp::set_button_text(h, state.add_note, u"Add note", u"Pins a note to the chosen object");
        cpp::set_button_image(h, state.add_note, picture(u"note32.png").c_str());
        cpp::set_button_small_image(h, state.add_note, picture(u"note16.png").c_str());
        cpp::set_button_shortcut(h, state.add_note, u"Ctrl+Shift+K");
        cpp::begin_control_group(h);
        state.small = cpp::create_small_button(h, state.group, click);
        cpp::set_button_text(h, state.small, u"List", nullptr);
        state.checkbox = cpp::create_checkbox(h, state.group, click);
        cpp::set_button_text(h, state.checkbox, u"Show pins", nullptr);
        cpp::set_button_state(h, state.checkbox, true, true);
        state.radio = cpp::create_radio_button(h, state.group, click);
        cpp::set_button_text(h, state.radio, u"By storey", nullptr);
        state.dropdown = cpp::create_dropdown_button(h, state.second_group, click);
        cpp::set_button_text(h, state.dropdown, u"Export", nullptr);
        state.in_dropdown = cpp::create_button(h, -1, click);
        cpp::set_button_text(h, state.in_dropdown, u"As text", nullptr);
        cpp::add_button(h, state.dropdown, state.in_dropdown);
        cpp::add_separator(h, state.dropdown, u"More");
        state.sub_menu = cpp::create_sub_button(h, state.second_group, false);
        cpp::set_button_text(h, state.sub_menu, u"Filters", nullptr);
        state.in_sub_menu = cpp::create_button(h, -1, click);
        cpp::set_button_text(h, state.in_sub_menu, u"Open only", nullptr);
        cpp::add_button(h, state.sub_menu, state.in_sub_menu);
        state.context_entry = cpp::create_button(h, -1, click);
        cpp::set_button_text(h, state.context_entry, u"Note here", nullptr);
        state.gallery_entry = cpp::create_button(h, -1, click);
        cpp::set_button_text(h, state.gallery_entry, u"Rename note", nullptr);
    }

    void build_gallery() {
        const cpp::Host_Handle h = plugin_handle;
        const tessaline_event_fn click = button_click_callback;
        state.gallery = cpp::create_gallery_button(h, state.second_group, false, click);
        cpp::set_button_text(h, state.gallery, u"Notes", nullptr);
        cpp::set_gallery_style(h, state.gallery, 3, 0);
        state.category = cpp::create_gallery_category(h, state.gallery);
        cpp::set_gallery_category_text(h, state.category, u"Open");
        state.item_plain = cpp::create_gallery_item(h, state.category, click);
        cpp::set_gallery_item_text(h, state.item_plain, u"Crack in slab", u"Level 1");
        cpp::set_gallery_item_image(h, state.item_plain, picture(u"note16.png").c_str());
        state.item_delete_self = cpp::create_gallery_item(h, state.category, click);
        cpp::set_gallery_item_text(h, state.item_delete_self, u"Delete", u"Removes itself");
        state.second_category = cpp::create_gallery_category(h, state.gallery);
        cpp::set_gallery_category_text(h, state.second_category, nullptr);
        state.item_clear_all = cpp::create_gallery_item(h, state.second_category, click);
        cpp::set_gallery_item_text(h, state.item_clear_all, u"Clear", u"Empties the gallery");
    }
};

} // namespace

TESSALINE_PLUGIN_CLASS(Plugin)

extern "C" __attribute__((visibility("default"))) Site_Notes_State* site_notes_state() {
    return &state;
}
