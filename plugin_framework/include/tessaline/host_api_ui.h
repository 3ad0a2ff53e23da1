/* The viewer's functions through which a plug-in shows itself in the main window:
   its ribbon tabs, groups and controls, galleries, context-menu entries and tab
   sheets. Included by host_api.h; the rules written there hold here too. */
#ifndef TESSALINE_HOST_API_UI_H
#define TESSALINE_HOST_API_UI_H

#include "tessaline/host_api.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The records of on_tab_sheet_placement and on_tab_sheet_change. The window is the
   sheet's QWidget (the viewer's Qt build). State 0 activated, 1 deactivated, 2 the
   user asked to close it. */
typedef struct {
    int32_t number;
    void* window;
    int32_t width;
    int32_t height;
} tessaline_tab_sheet_placement;
typedef struct {
    int32_t number;
    int32_t state;
} tessaline_tab_sheet_change;

/* Ribbon tabs and groups: numbers from 1; a group of another tab number goes to the common plug-in
   tab. */
typedef int32_t (*tessaline_create_tab)(tessaline_handle handle, const tessaline_char* caption);
typedef int32_t (*tessaline_create_group)(tessaline_handle handle, int32_t tab,
                                          const tessaline_char* caption);
typedef void (*tessaline_show_group)(tessaline_handle handle, int32_t group, uint8_t visible);
/* Controls: numbered from 1 per plug-in in one sequence (galleries, categories and items too); group
   -1 places a control nowhere (add_button puts it into a drop-down), an unknown group in the common
   plug-in group. add_button takes as container a button (its drop-down menu), a sub-menu or a
   gallery, add_separator a button or a sub-menu; another container, or an item not given, adds
   nothing and is logged as refused. */
typedef int32_t (*tessaline_create_button)(tessaline_handle handle, int32_t group,
                                           tessaline_event_fn callback);
typedef int32_t (*tessaline_create_small_button)(tessaline_handle handle, int32_t group,
                                                 tessaline_event_fn callback);
typedef int32_t (*tessaline_create_checkbox)(tessaline_handle handle, int32_t group,
                                             tessaline_event_fn callback);
typedef int32_t (*tessaline_create_radio_button)(tessaline_handle handle, int32_t group,
                                                 tessaline_event_fn callback);
typedef int32_t (*tessaline_create_dropdown_button)(tessaline_handle handle, int32_t group,
                                                    tessaline_event_fn callback);
typedef int32_t (*tessaline_create_sub_button)(tessaline_handle handle, int32_t group, uint8_t small);
typedef int32_t (*tessaline_create_sub_button2)(tessaline_handle handle, int32_t group, uint8_t small,
                                                tessaline_event_fn callback);
typedef int32_t (*tessaline_create_separator)(tessaline_handle handle, const tessaline_char* caption);
typedef void (*tessaline_add_button)(tessaline_handle handle, int32_t container, int32_t item);
typedef void (*tessaline_add_separator)(tessaline_handle handle, int32_t container,
                                        const tessaline_char* caption);
typedef void (*tessaline_set_button_text)(tessaline_handle handle, int32_t number,
                                          const tessaline_char* caption, const tessaline_char* hint);
/* Pictures from PNG files; a file that cannot be read changes nothing (nor does a path that
   names no regular file, such as a device or a FIFO, or a file past 256 MiB) and is logged as
   refused, as set_gallery_item_image's is. */
typedef void (*tessaline_set_button_image)(tessaline_handle handle, int32_t number,
                                           const tessaline_char* path);
typedef void (*tessaline_set_button_small_image)(tessaline_handle handle, int32_t number,
                                                 const tessaline_char* path);
/* A shortcut text such as "Ctrl+Shift+K"; null removes it. */
typedef void (*tessaline_set_button_shortcut)(tessaline_handle handle, int32_t number,
                                              const tessaline_char* shortcut);
typedef void (*tessaline_set_button_state)(tessaline_handle handle, int32_t number, uint8_t enabled,
                                           uint8_t checked);
typedef void (*tessaline_set_button_down)(tessaline_handle handle, int32_t number, uint8_t down);
/* The control's name becomes "plugin_btn_" + the 8-bit GUID text (UTF-8), each character
   other than an ASCII letter or digit made "_": "{6f1e-a}" names it "plugin_btn__6f1e_a_", the
   name item_command takes. A name another ribbon item has already leaves the control's name as
   it was, and is logged. */
typedef void (*tessaline_set_button_guid)(tessaline_handle handle, int32_t number, const char* guid);
typedef void (*tessaline_enable_button)(tessaline_handle handle, int32_t number, uint8_t enabled);
typedef void (*tessaline_show_button)(tessaline_handle handle, int32_t number, uint8_t visible);
typedef void (*tessaline_begin_control_group)(tessaline_handle handle);
/* Galleries: categories of items with caption, description and picture. Removing an item, a category
   or all of them takes effect after the running event, so a click callback may remove its own item.
   Each function takes a number of its own kind (a gallery, a category, an item): another number, one
   of a control of another kind or of a removed category or item, changes nothing (the create
   functions answer 0) and is logged as refused. */
typedef int32_t (*tessaline_create_gallery_button)(tessaline_handle handle, int32_t group, uint8_t small,
                                                   tessaline_event_fn callback);
typedef void (*tessaline_set_gallery_style)(tessaline_handle handle, int32_t gallery, int32_t columns,
                                            int32_t reserved);
typedef int32_t (*tessaline_create_gallery_category)(tessaline_handle handle, int32_t gallery);
typedef void (*tessaline_set_gallery_category_text)(tessaline_handle handle, int32_t category,
                                                    const tessaline_char* caption);
/* text kind 0 none, 1 caption, 2 caption and description; image position 0 bottom, 1 left, 2 top, 3
   right; a kind or position out of range is left as it was and logged as refused. */
typedef void (*tessaline_set_gallery_category_style)(tessaline_handle handle, int32_t category,
                                                     int32_t text_kind, int32_t image_position);
typedef void (*tessaline_delete_gallery_category)(tessaline_handle handle, int32_t category);
typedef int32_t (*tessaline_create_gallery_item)(tessaline_handle handle, int32_t category,
                                                 tessaline_event_fn callback);
typedef void (*tessaline_set_gallery_item_text)(tessaline_handle handle, int32_t item,
                                                const tessaline_char* caption,
                                                const tessaline_char* description);
typedef void (*tessaline_set_gallery_item_image)(tessaline_handle handle, int32_t item,
                                                 const tessaline_char* path);
typedef void (*tessaline_delete_gallery_item)(tessaline_handle handle, int32_t item);
typedef void (*tessaline_clear_gallery)(tessaline_handle handle, int32_t gallery);
/* Context menus, inside on_context_menu and on_gallery_item_context_menu (GUI thread). */
typedef void (*tessaline_add_context_button)(tessaline_handle handle, int32_t number);
typedef void (*tessaline_add_context_button_with_separator)(tessaline_handle handle, int32_t number);
typedef void (*tessaline_clear_context_menu)(tessaline_handle handle);
/* Tab sheets beside the view, numbered from 1 per plug-in, never reused. activate_tab_sheet calls
   on_tab_sheet_placement before it returns; for a number that names no open sheet of the plug-in it
   answers 0, as show_tab_sheet and close_tab_sheet do nothing, and the refusal is logged. */
typedef int32_t (*tessaline_create_tab_sheet)(tessaline_handle handle, const tessaline_char* caption,
                                              uint8_t closable);
typedef int32_t (*tessaline_activate_tab_sheet)(tessaline_handle handle, int32_t number);
typedef void (*tessaline_close_tab_sheet)(tessaline_handle handle, int32_t number);
typedef void (*tessaline_show_tab_sheet)(tessaline_handle handle, int32_t number, uint8_t visible);
typedef int32_t (*tessaline_is_active_tab_sheet)(tessaline_handle handle, int32_t number);

/* Drawing from inside on_draw (GUI thread only). Elsewhere (another thread, or outside
   the plug-in's on_draw) nothing is drawn: the call is logged as refused, and an image
   answers 7; a null record is refused and logged the same way. The view calls on_draw once per phase (0 after
   the opaque objects, 1 after the lines, 2 the overlay, 3 the identification pass for clicks); each mark
   decides by its colour's alpha whether it belongs to the phase: 255 the first two, below
   255 the overlay, which blends it over what lies behind it but still leaves it hidden where
   the model's faces lie in front (a point of mode 1 is drawn over them, one of mode 0 faintly
   through them; raise a line clear with its offsets). Marks take metres. Marks are anchored
   at the lowest corner of the object's box plus the offset; absolute ones take
   points as the plug-in sees them. A mark holding a number that is not finite (NaN,
   infinity) is refused and logged, nothing drawn (an image answers 1); so are such
   points of zoom_to_box and project_to_2d. Marks drawn while a draw-object id is set
   (set_draw_object_id) are clickable: the click reaches on_draw_object_click with
   that id. Image results: 0 drawn, 1 not a picture, 2 the file cannot be read (also a path
   that names no regular file, such as a device or a FIFO, and a file past 256 MiB), 4 no
   record, 5 size not above 0, 6 no such object, 7 not drawn (outside on_draw, or another
   thread). */
typedef struct {
    uint64_t id;
    double offset[3];
    uint8_t rgba[4];
    int32_t size;
    int32_t mode; /* 0 also faintly through objects, 1 always on top, other: depth test */
} tessaline_draw_point;
typedef struct {
    uint64_t id1;
    double offset1[3];
    uint64_t id2;
    double offset2[3];
    uint8_t rgba[4];
    int32_t width;   /* pixels, 1 to 5; any other value 1 */
    int32_t stipple; /* 1, 2 or 3: dashed, dashes that many times 2 pixels long; any other value solid */
} tessaline_draw_line;
typedef struct {
    double from[3];
    double to[3];
    uint8_t rgb[3];
    uint8_t padding;
    int32_t width;   /* as tessaline_draw_line's */
    int32_t stipple; /* as tessaline_draw_line's */
} tessaline_draw_absolute_line;
typedef struct {
    const void* data; /* the bytes of a picture file (PNG, JPEG, BMP, ...) */
    int32_t length;
    uint64_t id;
    double offset[3];
    double facing[3];
    double up[3];
    double size; /* the picture's height */
} tessaline_draw_image;
typedef struct {
    const void* data;
    int32_t length;
    double centre[3];
    double facing[3];
    double up[3];
    double size;
} tessaline_draw_absolute_image;
typedef struct {
    const tessaline_char* path;
    uint32_t reserved;
    uint64_t id;
    double offset[3];
    double facing[3];
    double up[3];
    double size;
} tessaline_draw_image_file;
typedef struct {
    const tessaline_char* path;
    uint32_t reserved;
    double centre[3];
    double facing[3];
    double up[3];
    double size;
} tessaline_draw_absolute_image_file;
typedef struct {
    uint64_t id;
    double offset[3];
    uint8_t rgba[4];
    float radius;
} tessaline_draw_sphere;
typedef struct {
    uint64_t id;
    double offset[3]; /* the apex */
    float rotation_z, rotation_y, rotation_x;
    float length;
    float horizontal_angle, vertical_angle;
    uint8_t reserved[8];
    uint8_t face[4];
    uint8_t edge[4];
} tessaline_draw_pyramid;
typedef struct {
    uint64_t id;
    double offset[3];
    int32_t icon; /* the number load_icon_image gave, in call order from 0 */
    int32_t size; /* pixels */
    int32_t mode;
} tessaline_draw_icon;
typedef struct {
    uint8_t rgb[3];
    uint8_t padding[5];
    uint64_t id;
    double offset[3];
    const tessaline_char* first;  /* the bold upper line; null or empty: none */
    const tessaline_char* second; /* the line below it; null or empty: none */
    int32_t callout; /* not 0: the box's corner runs out to the anchor; 0: a short line joins them */
    int32_t below;   /* not 0: the box lies below and right of the anchor; 0: above and right */
} tessaline_draw_label;
typedef struct {
    uint64_t id;
    double factors[3]; /* replaced by factor x the box's extent along the axis */
} tessaline_element_pos;
typedef void (*tessaline_draw_point_fn)(tessaline_handle handle, const tessaline_draw_point* record);
typedef void (*tessaline_draw_line_fn)(tessaline_handle handle, const tessaline_draw_line* record);
typedef void (*tessaline_draw_absolute_line_fn)(tessaline_handle handle,
                                                const tessaline_draw_absolute_line* record);
typedef int32_t (*tessaline_draw_image_fn)(tessaline_handle handle, const tessaline_draw_image* record);
typedef int32_t (*tessaline_draw_absolute_image_fn)(tessaline_handle handle,
                                                    const tessaline_draw_absolute_image* record);
typedef int32_t (*tessaline_draw_image_file_fn)(tessaline_handle handle,
                                                const tessaline_draw_image_file* record);
typedef int32_t (*tessaline_draw_absolute_image_file_fn)(tessaline_handle handle,
                                                         const tessaline_draw_absolute_image_file* record);
typedef void (*tessaline_draw_sphere_fn)(tessaline_handle handle, const tessaline_draw_sphere* record);
typedef void (*tessaline_draw_pyramid_fn)(tessaline_handle handle, const tessaline_draw_pyramid* record);
typedef void (*tessaline_load_icon_image_fn)(tessaline_handle handle, const tessaline_char* path);
typedef void (*tessaline_draw_icon_fn)(tessaline_handle handle, const tessaline_draw_icon* record);
typedef void (*tessaline_draw_label_fn)(tessaline_handle handle, const tessaline_draw_label* record);
typedef void (*tessaline_get_element_pos_fn)(tessaline_handle handle, tessaline_element_pos* record);
/* The product under the screen point (global coordinates); the all-objects id over nothing. */
typedef uint64_t (*tessaline_get_object_below_mouse_fn)(tessaline_handle handle, int32_t x, int32_t y);

/* The window as a user drives it: the active tab (0 the plug-ins' tab, -1 view, -2
   objects, -3 sections, -11 measure, the number of one of the plug-in's own tabs,
   else -13), the look, the view's place on the screen, the panels, any ribbon item
   by its name ("click", "check", "uncheck", "is_enabled", "is_visible",
   "is_checked", "is_checkable", "is_item"; values with the selectors "min", "max",
   "count" or null), a screenshot into memory (RGB, rows from the bottom up: the
   buffer holds width x height x 3 bytes; 1 when written, else 0, and 0 inside the
   plug-in's own on_draw, where the frame is half drawn), and where objects fall on
   the view's picture. Projection mode 1 uses the size of the plug-in's last
   screenshot. Before the view has drawn (during on_plugin_load) the screenshot and
   the projections are refused and logged. close_application closes the main window
   the ordinary way once the event running now is over (it returns first), answering
   a box that waits for OK as by Escape. */
typedef struct {
    int32_t left, top, right, bottom;
} tessaline_view_rect;
typedef struct {
    double min[3]; /* x, y pixels from the top left; z the depth, or the count of pixels seen */
    double max[3];
} tessaline_bounds_2d;
typedef struct {
    uint64_t id;
    double offset[3];
} tessaline_projection_point;
typedef struct {
    double x, y, z; /* z 1.0 seen, 0.0 hidden when the visibility test ran */
} tessaline_screen_point;
typedef int32_t (*tessaline_get_active_tab_fn)(tessaline_handle handle);
typedef int32_t (*tessaline_get_gui_color_fn)(tessaline_handle handle, int32_t index);
typedef int32_t (*tessaline_get_gui_theme_fn)(tessaline_handle handle);
typedef void (*tessaline_get_view_rect_fn)(tessaline_handle handle, tessaline_view_rect* rect);
typedef void (*tessaline_show_ifc_structure_grid_fn)(tessaline_handle handle, uint8_t with_properties);
typedef void (*tessaline_set_ribbon_state_fn)(tessaline_handle handle, intptr_t show);
typedef void (*tessaline_set_grids_state_fn)(tessaline_handle handle, intptr_t show);
typedef uint8_t (*tessaline_get_grids_state_fn)(tessaline_handle handle);
typedef int32_t (*tessaline_item_command_fn)(tessaline_handle handle, const tessaline_char* name,
                                             const tessaline_char* command);
typedef void (*tessaline_set_item_value_fn)(tessaline_handle handle, const tessaline_char* name,
                                            double value);
typedef double (*tessaline_get_item_value_fn)(tessaline_handle handle, const tessaline_char* name,
                                              const tessaline_char* selector);
typedef uint8_t (*tessaline_render_screenshot_fn)(tessaline_handle handle, int32_t width, int32_t height,
                                                  void* buffer);
typedef void (*tessaline_set_screenshot_style_fn)(tessaline_handle handle, int32_t style);
typedef void (*tessaline_close_application_fn)(tessaline_handle handle);
typedef void (*tessaline_get_2d_bounds_fn)(tessaline_handle handle, const uint64_t* ids,
                                           tessaline_bounds_2d* bounds, uint32_t count, int32_t mode);
typedef void (*tessaline_project_to_2d_fn)(tessaline_handle handle, const tessaline_projection_point* points,
                                           tessaline_screen_point* out, uint32_t count, int32_t mode);
typedef void (*tessaline_recalc_cross_sections_fn)(tessaline_handle handle, intptr_t unused);
typedef void (*tessaline_set_cross_sections_style_fn)(tessaline_handle handle, int32_t colour_mode,
                                                      int32_t colour, uint8_t bold);

/* The program's text of an entity type key (8-bit; null for null), and two view settings. */
typedef const tessaline_char* (*tessaline_get_entity_type_name_fn)(tessaline_handle handle, const char* key);
typedef uint8_t (*tessaline_is_center_view_fn)(tessaline_handle handle);
typedef uint8_t (*tessaline_is_touch_mode_fn)(tessaline_handle handle);

/* Solids of the plug-in's own: the common part of two objects' geometry (0 when they do not
   meet; GUI thread, not checked), its measures, and drawing it inside on_draw. */
typedef uint64_t (*tessaline_create_intersection_solid_fn)(tessaline_handle handle, uint64_t first,
                                                           uint64_t second);
typedef void (*tessaline_delete_solid_fn)(tessaline_handle handle, uint64_t id);
typedef double (*tessaline_get_solid_volume_fn)(tessaline_handle handle, uint64_t id);
typedef double (*tessaline_get_solid_area_fn)(tessaline_handle handle, uint64_t id);
typedef void (*tessaline_get_solid_center_point_fn)(tessaline_handle handle, uint64_t id, double* point);
typedef void (*tessaline_draw_solid_fn)(tessaline_handle handle, uint64_t id, const uint8_t* rgba);

#ifdef __cplusplus
}
#endif

#endif
