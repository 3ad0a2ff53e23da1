/* Every field of every record the plug-in interface headers declare, for a test that
   compares how a C compiler and a C++ compiler lay them out: a plug-in in C and the viewer
   must agree on each offset. A record added to the headers belongs here too. */
#ifndef TESSALINE_TEST_RECORD_FIELDS_H
#define TESSALINE_TEST_RECORD_FIELDS_H

#include "tessaline/plugin_entry.h"

#include <stddef.h>

/* One record a line, its fields in the header's order. */
/* clang-format off */
#define TESSALINE_RECORD_FIELDS(X) \
    X(tessaline_api_version, major) X(tessaline_api_version, minor) \
    X(tessaline_plugin_info, display_name) X(tessaline_plugin_info, vendor) \
        X(tessaline_plugin_info, web_address) X(tessaline_plugin_info, email_address) \
        X(tessaline_plugin_info, description) X(tessaline_plugin_info, data_folder) \
        X(tessaline_plugin_info, update_address) \
    X(tessaline_colour, red) X(tessaline_colour, green) X(tessaline_colour, blue) X(tessaline_colour, alpha) \
    X(tessaline_camera_pos, eye) X(tessaline_camera_pos, angles) X(tessaline_camera_pos, scale) \
        X(tessaline_camera_pos, target) X(tessaline_camera_pos, projection) \
    X(tessaline_zoom_box_corner, id) X(tessaline_zoom_box_corner, offset) \
    X(tessaline_camera_direction, position) X(tessaline_camera_direction, direction) \
        X(tessaline_camera_direction, up) X(tessaline_camera_direction, zoom) \
        X(tessaline_camera_direction, fov) \
    X(tessaline_object_state, state) X(tessaline_object_state, active) X(tessaline_object_state, selected) \
    X(tessaline_object_info, kind) X(tessaline_object_info, sub_kind) X(tessaline_object_info, name) \
        X(tessaline_object_info, description) X(tessaline_object_info, ifc_type) \
        X(tessaline_object_info, step_number) X(tessaline_object_info, parent_id) \
    X(tessaline_object_info2, project_id) X(tessaline_object_info2, building_id) \
        X(tessaline_object_info2, storey_id) X(tessaline_object_info2, tag) \
        X(tessaline_object_info2, user_value) X(tessaline_object_info2, global_id) \
    X(tessaline_property_set_info, set_index) X(tessaline_property_set_info, name) \
    X(tessaline_property_request, id) X(tessaline_property_request, set_index) \
    X(tessaline_property_value_info, set_index) X(tessaline_property_value_info, property_index) \
        X(tessaline_property_value_info, name) X(tessaline_property_value_info, value_type) \
        X(tessaline_property_value_info, value) \
    X(tessaline_property_value_info2, info) X(tessaline_property_value_info2, unit) \
        X(tessaline_property_value_info2, ifc_type) \
    X(tessaline_property_address, id) X(tessaline_property_address, set_name) \
        X(tessaline_property_address, property_name) \
    X(tessaline_material_info, handle) X(tessaline_material_info, name) \
        X(tessaline_material_info, description) \
    X(tessaline_material_info2, info) X(tessaline_material_info2, ifc_type) \
    X(tessaline_material_info3, info) X(tessaline_material_info3, thickness) \
        X(tessaline_material_info3, ventilated) \
    X(tessaline_type_style_info, handle) X(tessaline_type_style_info, name) \
        X(tessaline_type_style_info, description) X(tessaline_type_style_info, ifc_type) \
    X(tessaline_type_style_info2, info) X(tessaline_type_style_info2, global_id) \
    X(tessaline_group_info, handle) X(tessaline_group_info, name) X(tessaline_group_info, description) \
    X(tessaline_group_info2, info) X(tessaline_group_info2, object_type) X(tessaline_group_info2, global_id) \
    X(tessaline_group_info3, info) X(tessaline_group_info3, ifc_type) \
    X(tessaline_property_row, is_set) X(tessaline_property_row, property) X(tessaline_property_row, set) \
        X(tessaline_property_row, name) X(tessaline_property_row, description) \
        X(tessaline_property_row, value_type) X(tessaline_property_row, text) \
        X(tessaline_property_row, number) X(tessaline_property_row, unit) \
    X(tessaline_property_row2, row) X(tessaline_property_row2, depth) X(tessaline_property_row2, global_id) \
        X(tessaline_property_row2, ifc_type) X(tessaline_property_row2, reserved) \
    X(tessaline_property_value, name) X(tessaline_property_value, description) \
        X(tessaline_property_value, value_type) X(tessaline_property_value, text) \
        X(tessaline_property_value, number) X(tessaline_property_value, unit) \
    X(tessaline_property_edit, global_id) X(tessaline_property_edit, is_set) \
        X(tessaline_property_edit, unused1) X(tessaline_property_edit, action) \
        X(tessaline_property_edit, unused2) X(tessaline_property_edit, id) X(tessaline_property_edit, node) \
        X(tessaline_property_edit, second_node) \
    X(tessaline_classification_info, handle) X(tessaline_classification_info, source) \
        X(tessaline_classification_info, edition) X(tessaline_classification_info, edition_date) \
        X(tessaline_classification_info, name) X(tessaline_classification_info, description) \
        X(tessaline_classification_info, location) X(tessaline_classification_info, reserved) \
    X(tessaline_classification_reference_info, handle) \
        X(tessaline_classification_reference_info, referenced_source) \
        X(tessaline_classification_reference_info, location) \
        X(tessaline_classification_reference_info, identification) \
        X(tessaline_classification_reference_info, name) \
        X(tessaline_classification_reference_info, description) \
        X(tessaline_classification_reference_info, reserved) \
    X(tessaline_project_offset, id) X(tessaline_project_offset, position) \
    X(tessaline_measure_record, type) X(tessaline_measure_record, value) X(tessaline_measure_record, x) \
        X(tessaline_measure_record, y) X(tessaline_measure_record, z) X(tessaline_measure_record, density) \
        X(tessaline_measure_record, weight_unit_divisor) \
    X(tessaline_measure_record_v1, record) X(tessaline_measure_record_v1, display_units) \
    X(tessaline_triangle, points) X(tessaline_triangle, normal) \
    X(tessaline_edge_segment, start) X(tessaline_edge_segment, end) \
    X(tessaline_bounds, min) X(tessaline_bounds, max) \
    X(tessaline_picked_point, id) X(tessaline_picked_point, point) \
    X(tessaline_object_area, largest) X(tessaline_object_area, second) \
        X(tessaline_object_area, next_to_last) X(tessaline_object_area, smallest) \
        X(tessaline_object_area, total) \
    X(tessaline_cutting_plane, normal) X(tessaline_cutting_plane, point) \
    X(tessaline_tab_sheet_placement, number) X(tessaline_tab_sheet_placement, window) \
        X(tessaline_tab_sheet_placement, width) X(tessaline_tab_sheet_placement, height) \
    X(tessaline_tab_sheet_change, number) X(tessaline_tab_sheet_change, state) \
    X(tessaline_draw_point, id) X(tessaline_draw_point, offset) X(tessaline_draw_point, rgba) \
        X(tessaline_draw_point, size) X(tessaline_draw_point, mode) \
    X(tessaline_draw_line, id1) X(tessaline_draw_line, offset1) X(tessaline_draw_line, id2) \
        X(tessaline_draw_line, offset2) X(tessaline_draw_line, rgba) X(tessaline_draw_line, width) \
        X(tessaline_draw_line, stipple) \
    X(tessaline_draw_absolute_line, from) X(tessaline_draw_absolute_line, to) \
        X(tessaline_draw_absolute_line, rgb) X(tessaline_draw_absolute_line, padding) \
        X(tessaline_draw_absolute_line, width) X(tessaline_draw_absolute_line, stipple) \
    X(tessaline_draw_image, data) X(tessaline_draw_image, length) X(tessaline_draw_image, id) \
        X(tessaline_draw_image, offset) X(tessaline_draw_image, facing) X(tessaline_draw_image, up) \
        X(tessaline_draw_image, size) \
    X(tessaline_draw_absolute_image, data) X(tessaline_draw_absolute_image, length) \
        X(tessaline_draw_absolute_image, centre) X(tessaline_draw_absolute_image, facing) \
        X(tessaline_draw_absolute_image, up) X(tessaline_draw_absolute_image, size) \
    X(tessaline_draw_image_file, path) X(tessaline_draw_image_file, reserved) \
        X(tessaline_draw_image_file, id) X(tessaline_draw_image_file, offset) \
        X(tessaline_draw_image_file, facing) X(tessaline_draw_image_file, up) \
        X(tessaline_draw_image_file, size) \
    X(tessaline_draw_absolute_image_file, path) X(tessaline_draw_absolute_image_file, reserved) \
        X(tessaline_draw_absolute_image_file, centre) X(tessaline_draw_absolute_image_file, facing) \
        X(tessaline_draw_absolute_image_file, up) X(tessaline_draw_absolute_image_file, size) \
    X(tessaline_draw_sphere, id) X(tessaline_draw_sphere, offset) X(tessaline_draw_sphere, rgba) \
        X(tessaline_draw_sphere, radius) \
    X(tessaline_draw_pyramid, id) X(tessaline_draw_pyramid, offset) X(tessaline_draw_pyramid, rotation_z) \
        X(tessaline_draw_pyramid, rotation_y) X(tessaline_draw_pyramid, rotation_x) \
        X(tessaline_draw_pyramid, length) X(tessaline_draw_pyramid, horizontal_angle) \
        X(tessaline_draw_pyramid, vertical_angle) X(tessaline_draw_pyramid, reserved) \
        X(tessaline_draw_pyramid, face) X(tessaline_draw_pyramid, edge) \
    X(tessaline_draw_icon, id) X(tessaline_draw_icon, offset) X(tessaline_draw_icon, icon) \
        X(tessaline_draw_icon, size) X(tessaline_draw_icon, mode) \
    X(tessaline_draw_label, rgb) X(tessaline_draw_label, padding) X(tessaline_draw_label, id) \
        X(tessaline_draw_label, offset) X(tessaline_draw_label, first) X(tessaline_draw_label, second) \
        X(tessaline_draw_label, callout) X(tessaline_draw_label, below) \
    X(tessaline_element_pos, id) X(tessaline_element_pos, factors) \
    X(tessaline_view_rect, left) X(tessaline_view_rect, top) X(tessaline_view_rect, right) \
        X(tessaline_view_rect, bottom) \
    X(tessaline_bounds_2d, min) X(tessaline_bounds_2d, max) \
    X(tessaline_projection_point, id) X(tessaline_projection_point, offset) \
    X(tessaline_screen_point, x) X(tessaline_screen_point, y) X(tessaline_screen_point, z) \
    X(tessaline_plugin_version, major) X(tessaline_plugin_version, minor) \
        X(tessaline_plugin_version, release) X(tessaline_plugin_version, build) \
        X(tessaline_plugin_version, prerelease)
/* clang-format on */

/* One field as one compiler lays it out. */
typedef struct {
    /* Both compilers fill this record by position through their own field macro, so the order of
       the six members here must match TESSALINE_C_FIELD and TESSALINE_CPP_FIELD. The last four
       share one type, and two of them swapped would still compile. The name is the list's first
       argument turned into text by #T, a string literal that nobody frees. The order test takes
       neighbouring entries with equal names as one record, so a record's entries must stay
       together in the list. */
    const char* record;
    /* The list's second argument as text, from #F. The comparing test requires equal field names
       at each index before it looks at any number, so two tables out of step stop there instead of
       reporting a layout difference for unrelated fields. A record held inside another counts as
       one field here: info of tessaline_material_info2 is a single entry, and the fields within it
       are listed under their own record's name. */
    const char* field;
    /* sizeof of the whole record, padding at its end included, repeated in the entry of each of
       its fields. It is the upper bound in the order test, where offset + size may equal it but
       not pass it. With an 8-byte field at 0 and a 1-byte field at 8 in a record of 16 bytes, the
       last entry gives 8 + 1 = 9 <= 16, so padding at the end passes. */
    size_t record_size;
    /* The two tables get this number in different ways: C++ asks alignof, while C takes the offset
       of the record placed behind a single char. For a record aligned to 8, the char fills byte 0,
       bytes 1 to 7 are padding and the record starts at 8, which is the alignment. The number is
       compared only as part of the text layout_text builds, so a member left out of that text
       would go unchecked. */
    size_t record_align;
    /* Bytes from the start of the record to the field, by offsetof in both languages. Within one
       record each entry must start at or after the end of the one before. A 4-byte field at 0
       followed by a field at 8 passes, as 0 + 4 <= 8 allows for padding; the same two listed the
       other way round fail, as the end of the field at 8 lies past 0. */
    size_t offset;
    /* The field's own size, the full length for an array. C reaches it through a null pointer of
       the record's type, which is never followed because sizeof does not evaluate its operand; C++
       can name T::F directly. It shows differences the other numbers hide: a last field at 8 in a
       16-byte record may take 4 or 8 bytes with the same offset and record size. */
    size_t size;
} tessaline_field_layout;

#ifdef __cplusplus
extern "C" {
#endif
/* The fields as the C compiler lays them out, in the order of the list above. */
extern const tessaline_field_layout c_record_fields[];
/* The array above is declared without a length, so a file that sees only this header cannot take
   its sizeof; the C file, which has the initialiser, divides there and exports the result. With
   48-byte entries, an array of 4800 bytes gives 100. The test requires this to equal the C++ count
   before its loop, which indexes both arrays up to the C++ count and could otherwise read past the
   end of the C one. In C++ a const without extern would be a definition needing a value. */
extern const size_t c_record_field_count;
#ifdef __cplusplus
}
#endif

#endif
