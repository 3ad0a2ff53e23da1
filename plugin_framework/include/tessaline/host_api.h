/* The functions the Tessaline viewer exports to its plug-ins, as C types: a plug-in
   built with any compiler or language can call them. The viewer exports them under
   these plain names; a plug-in finds them at load time (the C++ framework does so
   with dlsym on the program, see Plugin_base.h) and never links against the
   program.

   Rules every function keeps:
   - The handle is the one the viewer passed to the plug-in's on_plugin_load; any
     other value (a stale or foreign one included, and another loaded plug-in's
     handle passed from this plug-in's code) makes a function do nothing and answer
     0 (false, null). The caller is told by the call's return address: a call in
     tail position from a callback returns into the viewer and is not told apart.
   - Most functions may be called on any thread: off the viewer's GUI thread the call
     is carried to it and the calling thread waits for the answer. Those marked "GUI
     thread" answer 0 anywhere else.
   - Texts are zero-terminated UTF-16 unless marked 8-bit; 8-bit texts are UTF-8 both
     ways (a unit text's superscript two or middle dot, as in square metres, is two
     bytes, 0xC2 0xB2 or 0xC2 0xB7: decode it as UTF-8, not byte by byte). A text the
     viewer returns belongs to the viewer; copy what you keep. Texts passed in are read
     during the call only. A UTF-16 text passed in with a lone surrogate (one not half
     of a pair) is refused with the call's error answer and logged, as an 8-bit text
     that is not UTF-8 is.
   - Lengths and points (get_bounds, the marks' offsets, get_direction_camera's
     position, ...) are in metres whatever length unit the file uses, one of
     millimetres included; get_unit_factor answers 1.0.
   - Callbacks are called on the GUI thread, never while the plug-in is inside a call
     of its own to the viewer, and must not throw.
   - Once the plug-ins unload (on_plugin_unload, plugin_entry.h) only the calls that
     read or free the plug-in's own things are answered; every other call answers
     0 (false, null) and is logged "<function> (while the plug-ins unload)". */
#ifndef TESSALINE_HOST_API_H
#define TESSALINE_HOST_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tessaline_plugin_handle* tessaline_handle;
typedef uint16_t tessaline_char; /* one UTF-16 code unit */

typedef void (*tessaline_event_fn)(void);
typedef void (*tessaline_pointer_event_fn)(const void* record);
typedef uint8_t (*tessaline_message_fn)(const tessaline_char* sender, const tessaline_char* text);
typedef uint8_t (*tessaline_can_clear_fn)(void);
typedef void (*tessaline_timer_fn)(int32_t user);

/* The version pair of get_api_verion and the record of get_plugin_info. */
typedef struct {
    int32_t major;
    int32_t minor;
} tessaline_api_version;

typedef struct {
    const tessaline_char* display_name;
    const tessaline_char* vendor;
    const tessaline_char* web_address;
    const tessaline_char* email_address;
    const tessaline_char* description;
    const tessaline_char* data_folder;
    const tessaline_char* update_address;
} tessaline_plugin_info;

/* Object ids: 64-bit, never 0. The two pseudo-ids stand for the selection and for
   all objects wherever a function takes an object id. */
typedef uint64_t (*tessaline_get_selected_id)(tessaline_handle handle);
typedef uint64_t (*tessaline_get_all_objects_id)(tessaline_handle handle);
/* The id the GlobalId (8-bit) hashes to; null gives the all-objects id. */
typedef uint64_t (*tessaline_calculate_object_id)(tessaline_handle handle, const char* global_id);
/* Model units per plug-in unit: 1.0 (lengths reach plug-ins in metres, see above). */
typedef double (*tessaline_get_unit_factor)(tessaline_handle handle);

/* Status of an installed plug-in by its file name: 12 bytes {status, major, minor}
   or 21 bytes {status, major, minor, release, build, pre-release byte}; status 0
   not installed, 1 installed but not running, 3 running. */
typedef void (*tessaline_get_plugin_status)(tessaline_handle handle, const tessaline_char* file_name,
                                            void* status);
typedef void (*tessaline_get_plugin_status2)(tessaline_handle handle, const tessaline_char* file_name,
                                             void* status);
/* Delivers text to the loaded plug-in of that file name; 1 when delivered. */
typedef uint8_t (*tessaline_send_plugin_massage)(tessaline_handle handle, const tessaline_char* target,
                                                 const tessaline_char* text);

/* Texts: the language in use, the plug-in's own table loaded from a language file
   (1 when loaded; the table is emptied first), a text by 8-bit key from that table
   or the viewer's (a missing key answers itself). */
typedef const tessaline_char* (*tessaline_get_language)(tessaline_handle handle);
typedef uint8_t (*tessaline_load_texts)(tessaline_handle handle, const tessaline_char* path);
typedef const tessaline_char* (*tessaline_get_text)(tessaline_handle handle, const char* key);
typedef const tessaline_char* (*tessaline_get_text_global)(tessaline_handle handle, const char* key);

/* GUI thread: the number of the control whose click callback runs; the id of the
   drawn item being clicked (or under the pointer in on_context_menu); the id the
   next drawn items carry (at most 9999). */
typedef int32_t (*tessaline_clicked_button)(tessaline_handle handle);
typedef uint32_t (*tessaline_get_draw_object_id)(tessaline_handle handle);
typedef void (*tessaline_set_draw_object_id)(tessaline_handle handle, uint32_t id);
/* Runs callback before the viewer's own command of the ribbon item of that name on
   every click; 1 when there is such an item. */
typedef uint8_t (*tessaline_register_on_button_click)(tessaline_handle handle,
                                                      const tessaline_char* item_name,
                                                      tessaline_event_fn callback);

/* GUI thread, during on_model_load_v2 for a model from a project container: the
   names of the files in the plug-in's own folder there, ending with null; null at
   other times. */
typedef const tessaline_char* const* (*tessaline_get_tsf_dir_file_list_v2)(tessaline_handle handle);

/* The plug-in has unsaved changes of its own / data for the project container. */
typedef void (*tessaline_need_save_changes)(tessaline_handle handle, uint8_t flag);
typedef void (*tessaline_need_save_tsf)(tessaline_handle handle, uint8_t flag);

/* GUI thread, no handle: a timer calling callback(user) every interval_ms (0: not
   until reset gives it one); reset stops it, or with enable restarts it (interval 0
   keeps the old one; a timer that never had one does not tick, and starting it so is
   logged). An interval above 2147483647 ms is refused and logged (no timer, or the
   timer left as it was). The viewer frees its timers when it unloads the plug-ins:
   from then on set_new_timer is refused and logged (null), and reset_timer stopping a
   timer does nothing, silently. */
typedef void* (*tessaline_set_new_timer)(uint32_t interval_ms, tessaline_timer_fn callback, int32_t user);
typedef void (*tessaline_reset_timer)(void* timer, uint8_t enable, uint32_t interval_ms);

/* Event registration: the callback replaces an earlier one; null unregisters. All
   take (handle, callback) with callback a tessaline_event_fn, except
   on_tab_sheet_placement and on_tab_sheet_change (tessaline_pointer_event_fn),
   on_plugin_message (tessaline_message_fn) and can_clear_model
   (tessaline_can_clear_fn). */
typedef void (*tessaline_register_event)(tessaline_handle handle, tessaline_event_fn callback);
typedef void (*tessaline_register_pointer_event)(tessaline_handle handle,
                                                 tessaline_pointer_event_fn callback);
typedef void (*tessaline_register_message)(tessaline_handle handle, tessaline_message_fn callback);
typedef void (*tessaline_register_can_clear)(tessaline_handle handle, tessaline_can_clear_fn callback);

/* A colour passed by pointer: red, green, blue, alpha. A colour passed by value is
   a uint32_t with red in bits 0-7, green 8-15, blue 16-23 and alpha 24-31. */
typedef struct {
    uint8_t red, green, blue, alpha;
} tessaline_colour;

/* The camera as the view keeps it; projection 0 a 65-degree perspective (set
   only), 1 the plan mode, 2 orthographic, 3 oblique orthographic, any other value
   a perspective of that many degrees. eye and target are the view's own scaled
   coordinates, not metres: metres times the scale (1000 in a perspective view, so
   an eye 11.3 m from the origin reads 11300), plus the model's coordinate offset;
   angles are degrees about x, y and z, and turning them leaves the eye where it is.
   For the camera in metres use get_direction_camera. get_camera_pos writes the
   scale negated, and set_camera_pos takes a negative scale as the view keeps it
   (its size; eye and target less the coordinate offset), so a record
   get_camera_pos filled goes back to set_camera_pos as it is. A positive scale
   counts per length unit of the model's project (u metres): the view's scale is
   scale / u and eye and target lose the coordinate offset / u; with no such unit
   it is read as a negative one. */
typedef struct {
    double eye[3];
    double angles[3];
    double scale;
    double target[3];
    int8_t projection;
} tessaline_camera_pos;

/* Object colours: the id is an object, the selection or all objects where the
   function colours descendants; set_color_object and the getters take one
   object. A surface colour brings an edge colour of half its red, green and
   blue. retrieve_color: part 1 surface, 2 edge; source 1 the colour drawn without
   the selection highlight, 2 the category's default, 4 the colour the view's state
   flags choose (0 when none applies), 8 the plug-in colour (flags bit 0 its RGB
   flag). get_object_color answers 1 when the object has a plug-in's surface
   colour, writing it when colour is not null. */
typedef void (*tessaline_set_color)(tessaline_handle handle, uint64_t id, uint32_t colour, uint8_t transparent);
typedef void (*tessaline_set_color_object)(tessaline_handle handle, uint64_t id, uint32_t colour,
                                           uint8_t transparent);
typedef void (*tessaline_set_default_color)(tessaline_handle handle, uint64_t id);
typedef void (*tessaline_set_object_color)(tessaline_handle handle, uint64_t id, uint32_t colour,
                                           uint8_t with_descendants);
typedef void (*tessaline_set_object_default_color)(tessaline_handle handle, uint64_t id, uint8_t with_descendants);
typedef uint8_t (*tessaline_get_object_color)(tessaline_handle handle, uint64_t id, tessaline_colour* colour);
typedef uint8_t (*tessaline_retrieve_color)(tessaline_handle handle, uint64_t id, tessaline_colour* colour,
                                            uint32_t* flags, int8_t part, int8_t source);
typedef void (*tessaline_add_color_to_transparency_list)(tessaline_handle handle, uint64_t id,
                                                         const tessaline_colour* colour);

/* Visibility (mode 0 hidden, 1 opaque, 2 transparent; another mode is refused and
   logged, nothing changed), activity and selection
   (select: the object with everything below it, or the pseudo-ids' nodes;
   select_many: mode above 0 selects, 1 with the openings below). The view shows
   what changed at the plug-in's next invalidate. */
typedef void (*tessaline_set_visible)(tessaline_handle handle, uint64_t id, int32_t mode);
typedef void (*tessaline_set_object_visible)(tessaline_handle handle, uint64_t id, int32_t mode,
                                             uint8_t with_descendants);
typedef void (*tessaline_set_visible_many)(tessaline_handle handle, const uint64_t* ids, int32_t count,
                                           int32_t mode);
typedef void (*tessaline_set_object_active)(tessaline_handle handle, uint64_t id, uint8_t active,
                                            uint8_t with_descendants);
typedef void (*tessaline_select)(tessaline_handle handle, uint64_t id, uint8_t selected);
typedef void (*tessaline_unselect_openings)(tessaline_handle handle, uint64_t id);
/* The view's switches as the ribbon's toggles set them (selected objects in the
   selection colour; openings drawn, picked and checked as other objects), and the
   window's rules for a new selection (centre on it, show, hide or make transparent
   the rest as the ribbon chose). */
typedef void (*tessaline_use_selection_color)(tessaline_handle handle, uint8_t on);
typedef void (*tessaline_treat_openings_as_normal_objects)(tessaline_handle handle, uint8_t on);
typedef void (*tessaline_apply_select_rules)(tessaline_handle handle);

/* The camera, fitting the view (unknown ids leave it where it is), and
   invalidate, which applies what the plug-in's calls left pending. */
typedef void (*tessaline_get_camera_pos)(tessaline_handle handle, tessaline_camera_pos* camera);
typedef void (*tessaline_set_camera_pos)(tessaline_handle handle, const tessaline_camera_pos* camera);
typedef void (*tessaline_zoom_to)(tessaline_handle handle, uint64_t id);
typedef void (*tessaline_zoom_to_objects)(tessaline_handle handle, const uint64_t* ids, int32_t count);
typedef struct {
    uint64_t id;
    double offset[3];
} tessaline_zoom_box_corner;
typedef void (*tessaline_zoom_to_box)(tessaline_handle handle, const tessaline_zoom_box_corner* a,
                                      const tessaline_zoom_box_corner* b);
/* zoom_to as a view of width x height pixels would frame it (sizes of 0 or less do
   nothing and are logged as refused); zoom_to_solids fits the plug-in's own solids, skipping unknown ids. */
typedef void (*tessaline_zoom_to_in_view)(tessaline_handle handle, uint64_t id, int32_t width,
                                          int32_t height);
typedef void (*tessaline_zoom_to_solids)(tessaline_handle handle, const uint64_t* solid_ids, int32_t count);
typedef void (*tessaline_invalidate)(tessaline_handle handle);
/* Seconds the last whole frame took to draw. */
typedef double (*tessaline_get_draw_time)(tessaline_handle handle);

/* Object queries. A list function returns the count of the whole list for a null
   array, else writes at most max ids and returns how many (a negative max with an
   array, or max records of room that run into memory the program may not write, is
   refused: 0, and a line on standard error). max is the array's room, not "a lot".
   Every list function of the
   viewer (properties, materials, groups, geometry, ...) works so. get_childs gives the
   nearest objects below, looking through grouping nodes (for the all-objects id
   the projects at the top); get_all_branch_childrens every object below, in the
   tree's order (for the all-objects id every object of the model, as
   get_all_objects). The selection's id has no objects below it here: get_selected
   lists the selection. The enclosing-object getters answer the all-objects
   id when none qualifies. get_bounds writes six doubles: lowest corner, highest (1 when
   the object has a box; a null bounds writes nothing and answers the same). */
typedef int32_t (*tessaline_get_id_list)(tessaline_handle handle, uint64_t* ids, int32_t max);
typedef uint8_t (*tessaline_object_flag)(tessaline_handle handle, uint64_t id);
typedef int32_t (*tessaline_get_childs)(tessaline_handle handle, uint64_t id, uint64_t* ids, int32_t max);
typedef uint64_t (*tessaline_get_enclosing)(tessaline_handle handle, uint64_t id);
typedef uint8_t (*tessaline_get_bounds)(tessaline_handle handle, uint64_t id, double* bounds);
/* The object whose properties the property grid shows; the all-objects id when none. */
typedef uint64_t (*tessaline_get_current_product)(tessaline_handle handle);

/* assign_color: kinds bit 0 surface, bit 1 edge; options bit 0 with descendants,
   bit 1 keep the colour, bit 2 keep the RGB flag; answers the objects with
   geometry it coloured. get_object_deafult_color: the category's colour, 0 for
   an object a plug-in coloured. */
typedef int32_t (*tessaline_assign_color)(tessaline_handle handle, uint64_t id, tessaline_colour colour, int32_t rgb,
                                          int32_t kinds, int32_t options);
typedef int32_t (*tessaline_deactivate_color)(tessaline_handle handle, uint64_t id, int32_t kinds, int32_t options);
typedef uint8_t (*tessaline_get_object_deafult_color)(tessaline_handle handle, uint64_t id, tessaline_colour* colour,
                                                      int32_t unused);
typedef uint8_t (*tessaline_get_transparency)(tessaline_handle handle);

/* The camera as position, unit direction and up vector; fov in degrees, 0
   orthographic, where zoom is the scale / 8. */
typedef struct {
    double position[3];
    double direction[3];
    double up[3];
    double zoom;
    int32_t fov;
} tessaline_camera_direction;
typedef void (*tessaline_get_direction_camera)(tessaline_handle handle, tessaline_camera_direction* camera);
typedef void (*tessaline_set_direction_camera)(tessaline_handle handle, const tessaline_camera_direction* camera);

/* Object records: state 0 hidden, 1 shown, 2 transparent; kind 1 project, 2 site,
   3 building, 4 storey, 5 another object, 0 unknown; ifc_type is the entity's name as
   the schema spells it ("IfcWall", "IfcBuildingStorey"). The texts are the viewer's,
   and null where the object has none (a building without a Name, an object without
   a description) or the id names no object: look before reading one. */
typedef struct {
    int32_t state;
    uint8_t active;
    uint8_t selected;
} tessaline_object_state;
typedef struct {
    int32_t kind;
    int32_t sub_kind;
    const tessaline_char* name;
    const tessaline_char* description;
    const char* ifc_type;
    int32_t step_number;
    uint64_t parent_id;
} tessaline_object_info;
typedef struct {
    uint64_t project_id;
    uint64_t building_id;
    uint64_t storey_id;
    const tessaline_char* tag;
    intptr_t user_value;
    const tessaline_char* global_id;
} tessaline_object_info2;
typedef void (*tessaline_get_object_state)(tessaline_handle handle, const uint64_t* ids,
                                           tessaline_object_state* states, int32_t count);
typedef void (*tessaline_get_object_info)(tessaline_handle handle, const uint64_t* ids, tessaline_object_info* info,
                                          int32_t count);
typedef void (*tessaline_get_object_info2)(tessaline_handle handle, const uint64_t* ids,
                                           tessaline_object_info2* info, int32_t count);
typedef void (*tessaline_set_user_data)(tessaline_handle handle, uint64_t id, intptr_t value,
                                        uint8_t with_descendants);
typedef intptr_t (*tessaline_get_user_data)(tessaline_handle handle, uint64_t id);
typedef int32_t (*tessaline_get_offset)(tessaline_handle handle, uint64_t id, double* offset);
/* set_offset: three numbers in metres; one that is not finite is refused and logged,
   the offset left as it was. */
typedef void (*tessaline_set_offset)(tessaline_handle handle, uint64_t id, const double* offset);

/* Property and quantity sets of an object, by index; the values below one set
   (complex properties' members included): value_type 0 text, 1 real, 2 integer,
   3 boolean (the last three in value.number). They take one object's id: the
   pseudo-ids have no sets (0), so ask for each id get_selected lists. */
typedef struct {
    int32_t set_index;
    const tessaline_char* name;
} tessaline_property_set_info;
typedef struct {
    uint64_t id;
    int32_t set_index;
} tessaline_property_request;
typedef struct {
    int32_t set_index;
    int32_t property_index;
    const tessaline_char* name;
    int32_t value_type;
    union {
        const tessaline_char* text;
        double number;
    } value;
} tessaline_property_value_info;
typedef int32_t (*tessaline_get_property_sets)(tessaline_handle handle, uint64_t id,
                                               tessaline_property_set_info* sets, int32_t max);
/* get_properties2 and 3: the set's direct children with the unit text (8-bit) and
   (3 only) the value's defined type. Values of properties and quantities are those
   the file holds, in its own units (not metres), and the unit text is the unit's
   own name there ("mm", "m2", "FOOT", "SQUARE FOOT"). */
typedef struct {
    tessaline_property_value_info info;
    const char* unit;
    int32_t ifc_type;
} tessaline_property_value_info2;
typedef int32_t (*tessaline_get_properties2)(tessaline_handle handle, const tessaline_property_request* request,
                                             tessaline_property_value_info2* values, int32_t max);
/* filter_properties: the values of the sets of that name whose name is the
   property name (null: all), ignoring case. */
typedef struct {
    uint64_t id;
    const tessaline_char* set_name;
    const tessaline_char* property_name;
} tessaline_property_address;
typedef int32_t (*tessaline_filter_properties)(tessaline_handle handle, const tessaline_property_address* address,
                                               tessaline_property_value_info* values, int32_t max);
typedef int32_t (*tessaline_get_properties)(tessaline_handle handle, const tessaline_property_request* request,
                                            tessaline_property_value_info* values, int32_t max);

/* Save flags, undo entries and the main window (these run on the calling thread;
   register_undo_action answers 0 off the GUI thread). An undo entry reports to
   the plug-in's own exported on_undo_redo_action: operation 0 undone, 1 redone,
   2 released from the history. debug_test answers the ribbon control for
   selector 1. set_rendering_window and rendering_window_set_size do nothing. */
typedef void (*tessaline_undo_redo_action_fn)(int32_t number, int32_t operation);
typedef int32_t (*tessaline_register_undo_action)(tessaline_handle handle, const tessaline_char* caption);
typedef void* (*tessaline_debug_test)(tessaline_handle handle, int32_t selector);
typedef void (*tessaline_set_rendering_window)(tessaline_handle handle, uint64_t value);
typedef void (*tessaline_rendering_window_set_size)(tessaline_handle handle, int32_t width, int32_t height);


/* Dialogs over the viewer's window. message_box flags: the button set in bits 0-3
   (0 OK, 1 OK Cancel, 2 Abort Retry Ignore, 3 Yes No Cancel, 4 Yes No, 5 Retry
   Cancel), the icon in bits 4-7 (1 error, 2 question, 3 warning, 4 information),
   the default button in bits 8-11 (0 the first of the set); the answer is the
   pressed button's code (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No).
   Other flags (a set past 5, an icon past 4, a default the set lacks, higher bits)
   show no box: the answer is 0 and the refusal is logged. A filter lists description
   and pattern pairs separated by "|" ("Models|*.ifc;*.ifczip"). The chosen paths
   stay valid until the next call of the same function. save_dialog with folder
   set shows the folder dialog instead. */
typedef int32_t (*tessaline_message_box)(tessaline_handle handle, const tessaline_char* caption,
                                         const tessaline_char* text, int32_t flags);
typedef void (*tessaline_set_open_dialog_params)(tessaline_handle handle, const tessaline_char* filter,
                                                 const tessaline_char* folder);
typedef uint8_t (*tessaline_open_file_dialog)(tessaline_handle handle, uint8_t multiple);
typedef int32_t (*tessaline_get_open_dialog_file_count)(tessaline_handle handle);
typedef const tessaline_char* (*tessaline_get_open_dialog_file_nr)(tessaline_handle handle, int32_t index);
typedef void (*tessaline_set_save_dialog_params)(tessaline_handle handle, const tessaline_char* filter,
                                                 const tessaline_char* folder, const tessaline_char* name);
typedef void (*tessaline_set_save_dialog_default_extension)(tessaline_handle handle,
                                                            const tessaline_char* extension);
typedef uint8_t (*tessaline_save_dialog)(tessaline_handle handle, uint8_t folder);
typedef const tessaline_char* (*tessaline_get_save_dialog_name)(tessaline_handle handle);
/* A progress window of two bars when double_marker is not null, else of one;
   update answers 0 once the user pressed its stop button (or the window is being
   closed, which stops every progress window), and without one; the window goes with
   that first 0, so the work ends there, with or without show 0 after it. Inside
   on_draw a bar is neither shown nor moved (update answers 0; the refusal is logged). */
typedef void (*tessaline_show_progress_bar)(tessaline_handle handle, uint8_t show, const void* double_marker,
                                            const tessaline_char* caption);
typedef uint8_t (*tessaline_update_progress_bar)(tessaline_handle handle, int32_t position,
                                                 const tessaline_char* text, int32_t position2,
                                                 const tessaline_char* text2);
/* Materials, the type object, layers, zones, systems and groups. A handle names a
   thing of the open model and is accepted back only until the next model load; a
   member list writes the ids of the members that are objects and counts every
   member for a null array. get_object_type_style answers 1 when the object has a
   type object (the record is written when the pointer is not null). */
typedef struct {
    uint64_t handle;
    const tessaline_char* name;
    const tessaline_char* description;
} tessaline_material_info;
typedef struct {
    tessaline_material_info info;
    const char* ifc_type;
} tessaline_material_info2;
typedef struct {
    tessaline_material_info2 info;
    double thickness; /* display length unit */
    uint8_t ventilated;
} tessaline_material_info3;
typedef struct {
    uint64_t handle;
    const tessaline_char* name;
    const tessaline_char* description;
    const char* ifc_type;
} tessaline_type_style_info;
typedef struct {
    tessaline_type_style_info info;
    const tessaline_char* global_id;
} tessaline_type_style_info2;
typedef struct {
    uint64_t handle;
    const tessaline_char* name;
    const tessaline_char* description;
} tessaline_group_info;
typedef struct {
    tessaline_group_info info;
    const tessaline_char* object_type;
    const tessaline_char* global_id;
} tessaline_group_info2;
typedef struct {
    tessaline_group_info2 info;
    const char* ifc_type;
} tessaline_group_info3;
typedef int32_t (*tessaline_get_object_materials)(tessaline_handle handle, uint64_t id, void* out, int32_t max);
typedef uint8_t (*tessaline_get_object_type_style)(tessaline_handle handle, uint64_t id, void* out);
typedef int32_t (*tessaline_get_group_list)(tessaline_handle handle, void* out, int32_t max);
typedef int32_t (*tessaline_get_members)(tessaline_handle handle, uint64_t group, uint64_t* ids, int32_t max);

/* The rows of the property panel: mode 1 set rows only, 0 or below without the
   members of complex properties, 2 with them. Handles name the nodes of the rows;
   depth counts from the object (sets 1). */
typedef struct {
    int32_t is_set;
    const void* property;
    const void* set;
    const tessaline_char* name;
    const tessaline_char* description;
    int32_t value_type;
    const tessaline_char* text;
    double number;
    const char* unit;
} tessaline_property_row;
typedef struct {
    tessaline_property_row row;
    uint32_t depth;
    const tessaline_char* global_id;
    const char* ifc_type;
    int32_t reserved;
} tessaline_property_row2;
typedef struct {
    const tessaline_char* name;
    const tessaline_char* description;
    int32_t value_type;
    const tessaline_char* text;
    double number;
    const char* unit;
} tessaline_property_value;
/* action 0 change, 1 add a set (or put back a node taken out), 2 add a property,
   3 take out, 4 put node back in the place of second_node. */
typedef struct {
    const tessaline_char* global_id;
    uint8_t is_set;
    const void* unused1;
    int32_t action;
    uint64_t unused2;
    uint64_t id;
    void* node;
    void* second_node;
} tessaline_property_edit;
typedef void (*tessaline_select_property)(tessaline_handle handle, int32_t set_index, int32_t property_index,
                                          uint8_t second_column);
typedef int32_t (*tessaline_get_property_rows)(tessaline_handle handle, uint64_t what, int32_t mode, void* rows,
                                               int32_t max);
typedef uint8_t (*tessaline_delete_object_property_or_set)(tessaline_handle handle,
                                                           const tessaline_property_address* address);
typedef void (*tessaline_add_or_change_object_property)(tessaline_handle handle,
                                                        const tessaline_property_address* address,
                                                        const tessaline_property_value* value);
typedef void* (*tessaline_add_del_or_change_property)(tessaline_handle handle, const tessaline_property_edit* edit,
                                                      const tessaline_property_value* value);

/* Classifications (named "Name - Edition", or "Name" without an Edition) and their
   references by the handles of their entities; the loaded files' placements
   (millimetres); the model's coordinate offset and the user's coordinate centre. */
typedef struct {
    const void* handle;
    const tessaline_char* source;
    const tessaline_char* edition;
    const tessaline_char* edition_date;
    const tessaline_char* name;
    const tessaline_char* description;
    const tessaline_char* location;
    const void* reserved;
} tessaline_classification_info;
typedef struct {
    const void* handle;
    const void* referenced_source;
    const tessaline_char* location;
    const tessaline_char* identification;
    const tessaline_char* name;
    const tessaline_char* description;
    const void* reserved;
} tessaline_classification_reference_info;
/* A loaded file (get_projects_offsets): the id of its model root and where the file
   was moved to, in millimetres whatever unit the file or the window uses. */
typedef struct {
    uint64_t id;
    double position[3];
} tessaline_project_offset;
typedef int32_t (*tessaline_get_classifications)(tessaline_handle handle, tessaline_classification_info* out,
                                                 int32_t max);
typedef int32_t (*tessaline_get_classification_references)(tessaline_handle handle,
                                                           const tessaline_char* classification,
                                                           tessaline_classification_reference_info* out,
                                                           int32_t max);
typedef int32_t (*tessaline_get_object_classification_references)(tessaline_handle handle, uint64_t id,
                                                                  tessaline_classification_reference_info* out,
                                                                  int32_t max);
typedef uint8_t (*tessaline_get_classification_data)(tessaline_handle handle, const void* classification,
                                                     tessaline_classification_info* out);
typedef uint8_t (*tessaline_get_classification_reference_data)(tessaline_handle handle, const void* reference,
                                                               tessaline_classification_reference_info* out);
typedef int32_t (*tessaline_get_projects_offsets)(tessaline_handle handle, tessaline_project_offset* out,
                                                  int32_t max);
typedef void (*tessaline_get_project_and_coordinate_center)(tessaline_handle handle, double* offset,
                                                            double* centre);

/* The loaded files: the window's current file, a project's file ("<container>|<entry>"
   for a file in a project container; null for another id), its model entry copied
   out (1 when written), the visible files (empty text beyond them); opening and
   adding files as the user would; file_was_added (GUI thread) during the model-load
   notice that follows add_ifc. */
typedef const tessaline_char* (*tessaline_get_loaded_ifc_path)(tessaline_handle handle);
typedef const tessaline_char* (*tessaline_get_project_path)(tessaline_handle handle, uint64_t id);
typedef uint8_t (*tessaline_extract_file_from_tsf)(tessaline_handle handle, uint64_t id,
                                                   const tessaline_char* target);
typedef int32_t (*tessaline_get_loaded_ifc_files_count)(tessaline_handle handle);
typedef const tessaline_char* (*tessaline_get_loaded_ifc_filename)(tessaline_handle handle, int32_t index);
typedef uint8_t (*tessaline_load_ifc)(tessaline_handle handle, const tessaline_char* path);
typedef uint8_t (*tessaline_load_ifc_from_buffer)(tessaline_handle handle, const tessaline_char* name,
                                                  const char* buffer, int32_t size);
typedef uint8_t (*tessaline_file_was_added)(tessaline_handle handle);

/* The measurement as the main window last evaluated it: the type code (0 to 20),
   the value and components as shown, the density and the weight unit divisor (1 kg,
   1000 t); the V1 record adds the unit system (0 metric ... 4 inches). */
typedef struct {
    int32_t type;
    double value;
    double x, y, z;
    double density;
    double weight_unit_divisor;
} tessaline_measure_record;
typedef struct {
    tessaline_measure_record record;
    uint8_t display_units;
} tessaline_measure_record_v1;
typedef void (*tessaline_get_measure)(tessaline_handle handle, tessaline_measure_record* record);
typedef void (*tessaline_get_measure_v1)(tessaline_handle handle, tessaline_measure_record_v1* record);
typedef uint32_t (*tessaline_get_measure_objects)(tessaline_handle handle, uint64_t* ids, uint32_t max);
typedef uint32_t (*tessaline_get_measure_elements)(tessaline_handle handle, double* values, uint32_t max);
typedef int32_t (*tessaline_get_measure_count)(tessaline_handle handle);
typedef void (*tessaline_clear_measure)(tessaline_handle handle);
typedef void (*tessaline_set_measure_type)(tessaline_handle handle, int32_t code, uint8_t keep_tab);

/* GUI thread: the plug-in's own files in the project container. A name is a plain
   file name (no "/", "\\", ":", not "." or ".."), kept in the plug-in's folder.
   Reading works while on_model_load_v2 / on_model_load run for a model from a
   container, writing while on_model_save_v2 / on_save_tsf run; reads and writes
   reach only an entry the plug-in began. 1 (or a count) on success, else 0. */
typedef uint8_t (*tessaline_begin_tsf_entry)(tessaline_handle handle, const tessaline_char* name);
typedef int32_t (*tessaline_read_tsf)(tessaline_handle handle, void* buffer, int32_t size);
typedef int32_t (*tessaline_get_tsf_size)(tessaline_handle handle);
typedef int64_t (*tessaline_read_tsf_v2)(tessaline_handle handle, void* buffer, uint64_t size,
                                         uint8_t allow_zero);
typedef int64_t (*tessaline_get_tsf_size_v2)(tessaline_handle handle);
typedef uint8_t (*tessaline_write_tsf)(tessaline_handle handle, const void* buffer, int32_t size);
typedef uint8_t (*tessaline_write_tsf_v2)(tessaline_handle handle, const void* buffer, uint64_t size,
                                          uint8_t allow_zero);
typedef uint8_t (*tessaline_tsf_file)(tessaline_handle handle, const tessaline_char* path);

/* Zip archives on disk, any thread, no handle. ts_zip_get writes the entry into
   the folder (made when missing) under the last name part of the name it is given,
   answering 1 when written; ts_zip_read_buffer copies at most size bytes of the
   entry and answers how many (0 for a null buffer: ts_zip_get_file_length gives the
   room to pass); ts_zip_write_buffer answers 0 when nothing was written. An archive
   written is a regular file or none yet, and a file added (ts_zip_add,
   write_file_to_tsf_v2) a regular file: a FIFO or a device is refused at once,
   nothing written. An archive changes whole or not at all; a file added holds at
   most 4 GiB, ends at the size it had as the copy began (a file that grows, or one
   of /proc, is refused) and must fit the archive's folder's free room. ts_zip_get
   refuses an entry whose claimed size its stored bytes cannot give, or that does
   not fit the folder's free room, and writes beside its target, renamed there once
   whole. ts_zip_write_buffer's entry names a file below the archive's root, its
   folders separated by "/": an empty name, one ending in "/" (a folder's), an
   absolute one ("/etc/x"), one with a drive or another ":", a backslash, a control
   character, or a "." or ".." part ("../a.txt") is refused, nothing written;
   ts_zip_add names the entry after the file's name under the same rule (a name
   with a control character is refused). ts_zip_get follows no path the entry's
   name holds. An entry added under a name the archive holds already (without the
   case of ASCII letters, as the readers look names up) replaces it: the archive is
   written anew with its other entries, and one whose other entries cannot be
   copied (an encrypted one, one of another method) is refused. Additions to one
   archive from several threads or programs take turns (an advisory flock on
   "<archive>.lock" beside it, made and removed by each turn; a turn waited for 30 s
   is given up, the call refused), and the folder's free room is judged in the
   turn. A refusal writes nothing and is logged (on a thread of the plug-in's own,
   on standard error alone). Once the plug-ins unload (see on_plugin_unload) every
   zip call is refused so. */
typedef void (*tessaline_ts_zip_add)(const tessaline_char* archive, const tessaline_char* file);
typedef uint8_t (*tessaline_ts_zip_get)(const tessaline_char* archive, const tessaline_char* entry,
                                        const tessaline_char* folder);
typedef uint64_t (*tessaline_ts_zip_get_file_length)(const tessaline_char* archive,
                                                     const tessaline_char* entry);
typedef uint64_t (*tessaline_ts_zip_read_buffer)(const tessaline_char* archive, const tessaline_char* entry,
                                                 void* buffer, uint64_t size);
typedef uint8_t (*tessaline_ts_zip_write_buffer)(const tessaline_char* archive, const tessaline_char* entry,
                                                 const void* buffer, uint64_t size);

/* The measurement state and the view state as bytes: the getters answer the size
   (a null buffer only asks; a buffer too small is left alone); the setters take
   the state's length and refuse a damaged state, or a length that runs past the
   memory the state lies in, without changing anything (set_measure_state then
   answers null, else the end of the state); both refusals are logged. */
typedef int32_t (*tessaline_get_measure_state)(tessaline_handle handle, void* buffer, uint32_t size);
typedef const void* (*tessaline_set_measure_state)(tessaline_handle handle, int32_t refresh, const void* state,
                                                   uint32_t size);
typedef int32_t (*tessaline_get_view_state)(tessaline_handle handle, int32_t reserved, void* buffer,
                                            int32_t size);
typedef void (*tessaline_set_view_state)(tessaline_handle handle, int32_t reserved, const void* state,
                                         int32_t size);

#ifdef __cplusplus
}
#endif

/* The functions of the model geometry. */
#include "tessaline/host_api_geometry.h"
/* The plug-in's ribbon, galleries, context-menu entries and tab sheets. */
#include "tessaline/host_api_ui.h"

#endif
