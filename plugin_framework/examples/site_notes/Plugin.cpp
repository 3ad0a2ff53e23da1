// site_notes: a sample plug-in. It shows itself in the viewer's window: a ribbon
// tab with a group of buttons of every kind, a gallery of notes, its entries in
// the 3D view's context menu and a tab sheet beside the view. The gallery's
// "Delete" item removes itself when clicked and "Clear" empties the gallery from
// inside its own click.
#include "site_notes_state.h"

#include "tessaline/Plugin_base.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Builds a plug-in's controls in the viewer's window once at load and draws a set of marks on one
// object of the model at each draw event. The numbers the viewer returns for controls are kept in
// this static record, and the event handlers compare incoming numbers with them to tell what was
// clicked. Loading a model picks the target object and works out the position of each mark;
// drawing only reads those positions. The handlers also count their calls and store the results,
// which the exported accessor makes readable from outside.
Site_Notes_State state;

class Plugin : public cpp::PluginBase {
public:
    explicit Plugin(void* module) : PluginBase(module, u"Site notes") {}

    void on_plugin_load(cpp::Host_Handle handle, bool flag, void* window) override {
        PluginBase::on_plugin_load(handle, flag, window);
        build_ribbon();
        // Comes after build_ribbon because the gallery is placed in the second group, whose number
        // is stored there.
        build_gallery();
        state.sheet = cpp::create_tab_sheet(handle, u"Notes", true);
        // The order of these two loads matters: draw_marks refers to icons by index, 0 for this
        // picture and 1 for the one that does not exist.
        cpp::load_icon_image(handle, picture(u"pin16.png").c_str());
        cpp::load_icon_image(handle, picture(u"no_such_icon.png").c_str());
    }
    void on_model_load() override {
        PluginBase::on_model_load();
        choose_target();
    }
    void on_draw() override {
        // Nothing is drawn before the first model load has set the positions, nor when the model
        // has no object with a shape, which leaves target at 0.
        if (!state.drawing || state.target == 0) return;
        draw_marks();
    }
    void on_draw_object_click(std::uint32_t id) override {
        // The id is the one given to set_draw_object_id while drawing, so a click on the point
        // arrives here as 5.
        state.clicked_mark = id;
        ++state.mark_clicks;
    }
    void on_button_click(std::int32_t number) override {
        // The number is used as an array index, so zero, negative numbers and those from
        // max_controls upwards are not counted. The comparisons below still run for them.
        if (number > 0 && number < Site_Notes_State::max_controls) ++state.clicks[number];
        if (number == state.item_delete_self) cpp::delete_gallery_item(plugin_handle, number);
        if (number == state.item_clear_all) cpp::clear_gallery(plugin_handle, state.gallery);
        if (number == state.add_note) {
            state.placement_inside_activate = false;
            // Shows whether the viewer reports the sheet's placement before activate_tab_sheet
            // returns: a count going from 3 to 4 across the call means on_tab_sheet_placement ran
            // inside it.
            const int before = state.placements;
            cpp::activate_tab_sheet(plugin_handle, state.sheet);
            state.placement_inside_activate = state.placements != before;
        }
    }
    void on_context_menu() override {
        ++state.context_menus;
        // The object the menu is for: the one under the pointer, else the last selected.
        tessaline_picked_point menu_object{};
        cpp::get_hovered_pos(plugin_handle, &menu_object);
        // Stays 0 when the call writes no id, because the struct starts as zeros.
        state.context_object = menu_object.id;
        // The entry was created once in build_ribbon without a group; each time the menu opens it
        // is added again by its number.
        cpp::add_context_button_with_separator(plugin_handle, state.context_entry);
    }
    void on_gallery_item_context_menu(std::int32_t number) override {
        ++state.gallery_context_menus;
        state.gallery_context_item = number;
        cpp::add_context_button(plugin_handle, state.gallery_entry);
    }
    void on_tab_sheet_placement(const void* record) override {
        // The record comes untyped and is read as the placement struct. The handler copies the
        // fields it needs and does not keep the pointer.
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
        // State 2 is answered by closing the sheet the record names. The fields are stored first,
        // so the record shows the change that led to the closing.
        if (r.state == 2) cpp::close_tab_sheet(plugin_handle, r.number);
    }

private:
    // The first object with a shape; the marks spread over the top of its box.
    void choose_target() {
        const cpp::Host_Handle h = plugin_handle;
        // The first call has no buffer and only yields the count; the second fills a vector of
        // exactly that size.
        const std::int32_t count = cpp::get_all_objects(h, nullptr, 0);
        std::vector<std::uint64_t> ids(static_cast<std::size_t>(count));
        cpp::get_all_objects(h, ids.data(), count);
        // Reset before the search, so that a model without any shape does not keep the id of an
        // object from the model before it.
        state.target = 0;
        for (std::uint64_t id : ids)
            if (cpp::has_representation(h, id)) {
                state.target = id;
                break;
            }
        // The factors array carries 1, 1, 1 in and the result out; the result is then used as the
        // box's size along each axis.
        tessaline_element_pos box{state.target, {1, 1, 1}};
        cpp::get_element_pos(h, box);
        for (int i = 0; i < 3; ++i)
            state.extent[i] = box.factors[i];
        const double* e = state.extent;
        // Turns fractions of the box's length and width into an offset at full height. With a box
        // of 4 by 2 by 3, the fractions 0.57 and 0.5 give (2.28, 1, 3).
        auto place = [e](double(&at)[3], double fx, double fy) {
            at[0] = e[0] * fx, at[1] = e[1] * fy, at[2] = e[2];
        };
        place(state.point_at, 0.57, 0.5);
        place(state.cone_at, 0.47, 0.5);
        place(state.sphere_at, 0.2, 0.5);
        place(state.icon_at, 0.75, 0.5);
        place(state.image_at, 0.35, 0.5);
        place(state.label_at, 0.98, 0.5);
        place(state.line_from, 0.0, 0.5);
        place(state.line_to, 0.1, 0.5);
        place(state.missing_icon_at, 0.65, 0.5);
        const double longest = std::max(e[0], std::max(e[1], e[2]));
        // Four hundredths of the longest side, so the marks grow with the object: a longest side
        // of 4 gives a radius of 0.16. The image mark takes its size and its lift from this radius
        // too.
        state.sphere_radius = static_cast<float>(longest * 0.04);
        // Set last, once every position that draw_marks reads has been worked out.
        state.drawing = true;
    }

    void draw_marks() {
        const cpp::Host_Handle h = plugin_handle;
        auto copy = [](double(&to)[3], const double(&from)[3]) {
            for (int i = 0; i < 3; ++i)
                to[i] = from[i];
        };
        tessaline_draw_line line{};
        // Both ends refer to the same object, so the line runs between two offsets on it. Fields
        // not set here or in the structs below are zero from the braces.
        line.id1 = line.id2 = state.target;
        copy(line.offset1, state.line_from);
        copy(line.offset2, state.line_to);
        line.rgba[2] = 255, line.rgba[3] = 255, line.width = 5;
        cpp::draw_line(h, line);
        tessaline_draw_sphere sphere{};
        sphere.id = state.target;
        copy(sphere.offset, state.sphere_at);
        sphere.rgba[1] = 200, sphere.rgba[3] = 255, sphere.radius = state.sphere_radius;
        cpp::draw_sphere(h, &sphere); // by pointer, as the C function takes it (or by reference, as above)
        tessaline_draw_pyramid cone{};
        cone.id = state.target;
        copy(cone.offset, state.cone_at);
        // Lifts the cone by a fifth of the object's height, which is also its length: both are 0.6
        // for a height of 3.
        cone.offset[2] += state.extent[2] * 0.2;
        cone.rotation_y = -90; // pointing down at the object
        cone.length = static_cast<float>(state.extent[2] * 0.2);
        cone.horizontal_angle = cone.vertical_angle = 40;
        cone.face[0] = 255, cone.face[1] = 220, cone.face[3] = 128;
        cone.edge[0] = 120, cone.edge[1] = 90, cone.edge[3] = 255;
        cpp::draw_pyramid(h, cone);
        // Kept in a named variable because the struct holds only a pointer to the characters; a
        // temporary would be gone before draw_image_file runs.
        const std::u16string image_file = picture(u"note32.png");
        tessaline_draw_image_file image{};
        image.path = reinterpret_cast<const tessaline_char*>(image_file.c_str());
        image.id = state.target;
        copy(image.offset, state.image_at);
        image.offset[2] += state.sphere_radius * 2;
        image.facing[2] = 1;
        image.up[1] = 1;
        image.size = state.sphere_radius * 3;
        state.image_result = cpp::draw_image_file(h, image);
        const std::u16string missing = picture(u"missing.png");
        // A copy with only the path changed, so a difference between the two results comes from
        // the file and not from the placement.
        tessaline_draw_image_file nothing = image;
        nothing.path = reinterpret_cast<const tessaline_char*>(missing.c_str());
        state.missing_file_result = cpp::draw_image_file(h, nothing);
        const char junk[] = "not a picture";
        tessaline_draw_image bad{};
        bad.data = junk;
        // Counts the terminating zero as well, so 14 bytes are passed for the 13 characters.
        bad.length = sizeof junk;
        bad.id = state.target;
        bad.up[1] = 1, bad.facing[2] = 1, bad.size = 1;
        state.bad_data_result = cpp::draw_image(h, bad);
        // The struct still holds the same bytes, so this call differs from the one before by the
        // object id alone.
        bad.id = 0xFFFFFFFFFFFFull;
        state.no_object_result = cpp::draw_image(h, bad);
        tessaline_draw_icon icon{};
        icon.id = state.target;
        copy(icon.offset, state.icon_at);
        icon.icon = 0, icon.size = 16, icon.mode = 1;
        cpp::draw_icon(h, icon);
        // The icon whose picture is missing: an untextured square, its file looked for once.
        copy(icon.offset, state.missing_icon_at);
        icon.icon = 1;
        cpp::draw_icon(h, icon);
        tessaline_draw_label label{};
        label.rgb[0] = 255, label.rgb[1] = 255, label.rgb[2] = 190;
        label.id = state.target;
        copy(label.offset, state.label_at);
        label.first = reinterpret_cast<const tessaline_char*>(u"Note 1");
        label.second = reinterpret_cast<const tessaline_char*>(u"Crack in slab");
        label.callout = 1;
        cpp::draw_label(h, label);
        // The point is clickable: id 5.
        cpp::set_draw_object_id(h, 5);
        tessaline_draw_point point{};
        point.id = state.target;
        copy(point.offset, state.point_at);
        point.rgba[0] = 230, point.rgba[3] = 255, point.size = 12, point.mode = 1;
        cpp::draw_point(h, point);
        cpp::set_draw_object_id(h, 0);
    }

    // Returns the path by value. Passing its c_str() straight into a call is fine, as the
    // temporary lives until that call ends, but a pointer stored for later needs a named string.
    std::u16string picture(const char16_t* name) const { return get_data_file(name); }

    void build_ribbon() {
        const cpp::Host_Handle h = plugin_handle;
        // The clickable controls share this one callback, so on_button_click has to tell them
        // apart by number. That is why each returned number is stored.
        const tessaline_event_fn click = button_click_callback;
        state.tab = cpp::create_tab(h, u"Site notes");
        state.group = cpp::create_group(h, state.tab, u"Notes");
        // Has the same caption as the first group; only the returned number tells the two apart.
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
        // Created with -1 in place of a group, so it belongs nowhere until add_button puts it into
        // the drop-down. The sub-menu's entry is made the same way.
        state.in_dropdown = cpp::create_button(h, -1, click);
        cpp::set_button_text(h, state.in_dropdown, u"As text", nullptr);
        cpp::add_button(h, state.dropdown, state.in_dropdown);
        cpp::add_separator(h, state.dropdown, u"More");
        state.sub_menu = cpp::create_sub_button(h, state.second_group, false);
        cpp::set_button_text(h, state.sub_menu, u"Filters", nullptr);
        state.in_sub_menu = cpp::create_button(h, -1, click);
        cpp::set_button_text(h, state.in_sub_menu, u"Open only", nullptr);
        cpp::add_button(h, state.sub_menu, state.in_sub_menu);
        // This entry and the next are left unplaced here; on_context_menu and
        // on_gallery_item_context_menu add them by number when a menu opens.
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
        // Items hang on a category and categories on the gallery, so each number has to exist
        // before the next level is created.
        state.category = cpp::create_gallery_category(h, state.gallery);
        cpp::set_gallery_category_text(h, state.category, u"Open");
        state.item_plain = cpp::create_gallery_item(h, state.category, click);
        cpp::set_gallery_item_text(h, state.item_plain, u"Crack in slab", u"Level 1");
        cpp::set_gallery_item_image(h, state.item_plain, picture(u"note16.png").c_str());
        // Its number is what on_button_click checks before deleting the item, and item_clear_all
        // below plays the same part for emptying the gallery.
        state.item_delete_self = cpp::create_gallery_item(h, state.category, click);
        cpp::set_gallery_item_text(h, state.item_delete_self, u"Delete", u"Removes itself");
        state.second_category = cpp::create_gallery_category(h, state.gallery);
        cpp::set_gallery_category_text(h, state.second_category, nullptr);
        // Captions only, each above its picture (text kind 1, image position 0: bottom).
        cpp::set_gallery_category_style(h, state.second_category, 1, 0);
        state.item_clear_all = cpp::create_gallery_item(h, state.second_category, click);
        cpp::set_gallery_item_text(h, state.item_clear_all, u"Clear", u"Empties the gallery");
    }
};

} // namespace

TESSALINE_PLUGIN_CLASS(Plugin)

extern "C" __attribute__((visibility("default"))) Site_Notes_State* site_notes_state() {
    // The record has static storage, so the pointer remains valid for as long as the plug-in is
    // loaded.
    return &state;
}
