/* The functions the Tessaline viewer exports to its plug-ins, as C types: a plug-in
   built with any compiler or language can call them. The viewer exports them under
   these plain names; a plug-in finds them at load time (the C++ framework does so
   with dlsym on the program, see Plugin_base.h) and never links against the
   program.

   Rules every function keeps:
   - The handle is the one the viewer passed to the plug-in's on_plugin_load; any
     other value (a stale or foreign one included) makes a function do nothing and
     answer 0 (false, null).
   - Most functions may be called on any thread: off the viewer's GUI thread the call
     is carried to it and the calling thread waits for the answer. Those marked "GUI
     thread" answer 0 anywhere else.
   - Texts are zero-terminated UTF-16 unless marked 8-bit. A text the viewer returns
     belongs to the viewer; copy what you keep. Texts passed in are read during the
     call only.
   - Callbacks are called on the GUI thread, never while the plug-in is inside a call
     of its own to the viewer, and must not throw. */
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
/* Model units per plug-in unit: 1.0. */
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
   keeps the old one). The viewer frees its timers when it unloads the plug-ins. */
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

/* The camera in model coordinates; projection 0 a 65-degree perspective (set
   only), 1 the plan mode, 2 orthographic, 3 oblique orthographic, any other value
   a perspective of that many degrees. get_camera_pos writes the scale negated. */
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
   blue. retrieve_color: part 1 surface, 2 edge; source 2 the category's default,
   8 the plug-in colour (flags bit 0 its RGB flag). */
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

/* Visibility (mode 0 hidden, 1 opaque, 2 transparent), activity and selection
   (select_many: mode above 0 selects, 1 with the openings below). The view shows
   what changed at the plug-in's next invalidate. */
typedef void (*tessaline_set_visible)(tessaline_handle handle, uint64_t id, int32_t mode);
typedef void (*tessaline_set_object_visible)(tessaline_handle handle, uint64_t id, int32_t mode,
                                             uint8_t with_descendants);
typedef void (*tessaline_set_visible_many)(tessaline_handle handle, const uint64_t* ids, int32_t count,
                                           int32_t mode);
typedef void (*tessaline_set_object_active)(tessaline_handle handle, uint64_t id, uint8_t active,
                                            uint8_t with_descendants);
typedef void (*tessaline_unselect_openings)(tessaline_handle handle, uint64_t id);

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
typedef void (*tessaline_invalidate)(tessaline_handle handle);
/* Seconds the last whole frame took to draw. */
typedef double (*tessaline_get_draw_time)(tessaline_handle handle);

/* Object queries. A list function returns the count of the whole list for a null
   array, else writes at most max ids and returns how many. get_childs gives the
   nearest objects below, looking through grouping nodes (for the all-objects id
   the projects at the top). The enclosing-object getters answer the all-objects
   id when none qualifies. get_bounds writes six doubles: lowest corner, highest. */
typedef int32_t (*tessaline_get_id_list)(tessaline_handle handle, uint64_t* ids, int32_t max);
typedef uint8_t (*tessaline_object_flag)(tessaline_handle handle, uint64_t id);
typedef int32_t (*tessaline_get_childs)(tessaline_handle handle, uint64_t id, uint64_t* ids, int32_t max);
typedef uint64_t (*tessaline_get_enclosing)(tessaline_handle handle, uint64_t id);
typedef uint8_t (*tessaline_get_bounds)(tessaline_handle handle, uint64_t id, double* bounds);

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
   3 building, 4 storey, 5 another object, 0 unknown; the texts are the viewer's. */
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
typedef void (*tessaline_set_offset)(tessaline_handle handle, uint64_t id, const double* offset);

/* Property and quantity sets of an object, by index; the values below one set
   (complex properties' members included): value_type 0 text, 1 real, 2 integer,
   3 boolean (the last three in value.number). */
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
   (3 only) the value's defined type. */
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
   the folder under the entry's last name part; ts_zip_write_buffer answers 0 when
   nothing was written. */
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
   the state's length and refuse a damaged state without changing anything
   (set_measure_state then answers null, else the end of the state). */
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

#endif
