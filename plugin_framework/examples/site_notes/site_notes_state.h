// What the sample plug-in "site_notes" made and saw, as a record that the
// program's tests read through the plug-in's exported function site_notes_state.
#pragma once

#include <cstdint>

struct Site_Notes_State {
    static constexpr int max_controls = 64;
    // The numbers the viewer gave: tab, groups, controls, gallery parts, sheet.
    std::int32_t tab = 0, group = 0, second_group = 0;
    std::int32_t add_note = 0, small = 0, checkbox = 0, radio = 0, dropdown = 0, in_dropdown = 0,
                 sub_menu = 0, in_sub_menu = 0, context_entry = 0, gallery_entry = 0;
    std::int32_t gallery = 0, category = 0, second_category = 0, item_plain = 0, item_delete_self = 0,
                 item_clear_all = 0;
    std::int32_t sheet = 0;
    // Clicks by control number, as clicked_button named them inside the callback.
    int clicks[max_controls] = {};
    int context_menus = 0;
    // The object the last context menu was opened for, as get_hovered_pos told it there.
    std::uint64_t context_object = 0;
    int gallery_context_menus = 0;
    std::int32_t gallery_context_item = 0;
    // The last placement and change records of the sheet, and how many came.
    int placements = 0;
    std::int32_t placement_number = 0, placement_width = 0, placement_height = 0;
    void* placement_window = nullptr;
    int sheet_changes = 0;
    std::int32_t sheet_change_number = 0, sheet_change_state = -1;
    // Whether activate_tab_sheet's placement reached the plug-in before the call returned.
    bool placement_inside_activate = false;

    // Drawing: the object the marks sit on (the first with a shape), the offsets of
    // the marks from its box's lowest corner, and what the view asked for.
    std::uint64_t target = 0;
    double extent[3] = {};
    bool drawing = false;
    std::int32_t image_result = -1, missing_file_result = -1, bad_data_result = -1, no_object_result = -1;
    std::uint32_t clicked_mark = 0;
    int mark_clicks = 0;
    // Offsets of the point (id 5), the sphere, the icon, the image and the label.
    double point_at[3] = {}, sphere_at[3] = {}, icon_at[3] = {}, image_at[3] = {}, label_at[3] = {},
           missing_icon_at[3] = {}, cone_at[3] = {};
    double line_from[3] = {}, line_to[3] = {};
    float sphere_radius = 0;
};

using Site_Notes_State_Fn = Site_Notes_State* (*)();
