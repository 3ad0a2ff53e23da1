/* The entry points a Tessaline plug-in exports, and the version of the plug-in
   interface this kit was made for. The viewer finds the entry points by these plain
   names with dlsym when it loads the plug-in's shared object; a plug-in on the C++
   framework (Plugin_base.h) gets all of them from the framework's library and
   declares none itself. A plug-in in C defines the ones it needs, with exactly these
   types, and exports them (TESSALINE_PLUGIN_EXPORT, or a default visibility build).

   Needed: get_api_verion, get_plugin_info, on_plugin_load, on_plugin_unload. A
   module that lacks one of them is listed as "not a plug-in" and not loaded. The
   others are optional.

   Every entry point is called on the viewer's GUI thread and must not throw or
   unwind into the viewer. */
#ifndef TESSALINE_PLUGIN_ENTRY_H
#define TESSALINE_PLUGIN_ENTRY_H

#include "tessaline/host_api.h"

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

/* The interface version of this kit. The viewer loads a plug-in whose major equals
   its own and whose minor is at most its own; a plug-in built with this kit and
   reporting these numbers loads into this viewer and every later one of the same
   major. */
#define TESSALINE_API_MAJOR 5
#define TESSALINE_API_MINOR 52

#if defined(__GNUC__)
#define TESSALINE_PLUGIN_EXPORT __attribute__((visibility("default")))
#else
#define TESSALINE_PLUGIN_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The plug-in's own version, as the plug-in manager lists it. */
typedef struct {
    int32_t major;
    int32_t minor;
    int32_t release;
    int32_t build;
    /* Not 0: a pre-release. */
    int32_t prerelease;
} tessaline_plugin_version;

/* First call after the module is opened: the viewer passes its interface version
   and the plug-in writes the one it was built for (TESSALINE_API_MAJOR/MINOR). */
TESSALINE_PLUGIN_EXPORT void get_api_verion(const tessaline_api_version* host, tessaline_api_version* plugin);
/* Next: the plug-in's name, maker (vendor, web address, e-mail), description, data
   folder and update address. The texts must stay valid while the plug-in is loaded;
   a null text is left empty. */
TESSALINE_PLUGIN_EXPORT void get_plugin_info(tessaline_plugin_info* info);
/* Optional, after get_plugin_info: the plug-in's own version (0.0.0.0 without it). */
TESSALINE_PLUGIN_EXPORT void get_plugin_version(tessaline_plugin_version* version);
/* Once the version fits: the plug-in's handle for every call to the viewer, and
   the main window's native window id (an X11 window as Qt's WId, not a QWidget
   pointer: QWidget::find((WId)main_window) gives the widget). Register callbacks
   and make ribbon controls and timers here. The second parameter is reserved
   (false). */
TESSALINE_PLUGIN_EXPORT void on_plugin_load(tessaline_handle handle, bool reserved, void* main_window);
/* Optional: asked after get_api_verion and again after on_plugin_load. Null: the
   start went well. A text (UTF-16, kept by the plug-in): the plug-in could not
   start, and says why; the viewer unloads it at once (what it registered goes),
   shows the text in the plug-in manager and does not open this file again until
   the user ticks it there or the file changes. The C++ framework answers it for
   its plug-ins: a constructor or an on_plugin_load that throws. */
TESSALINE_PLUGIN_EXPORT const tessaline_char* get_start_failure(void);
/* When the viewer ends: join the plug-in's own threads and free what it holds
   here. Calls from them that are still waiting answer 0 from now on. The plug-ins
   unload one by one in load order. From the start of the unloading on, the viewer
   answers only the calls that read or free the plug-in's own things: get_language,
   get_text, get_text_global, get_plugin_status, get_plugin_status2, reset_timer
   stopping a timer, delete_solid and the get_solid_... reads, the http_... reads and
   http_end_request. Every other call (a window, a control, a timer, a request, an
   archive, the model, the view, a message to another plug-in) answers its error
   value (a call without a result does nothing) and is logged as "<function> (while
   the plug-ins unload)". Save what the plug-in keeps before: on_main_form_close,
   on_model_clear. */
TESSALINE_PLUGIN_EXPORT void on_plugin_unload(void);
/* The skin's colours changed. */
TESSALINE_PLUGIN_EXPORT void on_gui_colors_change(void);
/* Something is dragged into the main window (text: what is dragged, a file's path
   or the text, UTF-8) and over it: on_drag_enter (text, x, y), on_drag_over (x, y,
   effect) and on_drop (text, x, y, effect), with (x, y) the pointer in the 3D view's
   pixels and effect the one the keys propose (1 move, 2 copy). The answer is the
   effect the plug-in takes (0 none); a plug-in whose on_drag_enter answered 0 hears
   nothing more of that drag. During on_drop, get_dropped_pos tells the object and
   the model point under the drop. */
TESSALINE_PLUGIN_EXPORT int32_t on_drag_enter(const char* text, int32_t a, int32_t b);
TESSALINE_PLUGIN_EXPORT int32_t on_drag_over(int32_t a, int32_t b, int32_t c);
TESSALINE_PLUGIN_EXPORT int32_t on_drop(const char* text, int32_t x, int32_t y, int32_t c);
/* The viewer is writing an error report; the answer is ignored. */
TESSALINE_PLUGIN_EXPORT int32_t on_error(void);
/* A model was loaded (from_container: from a project file, whose files of this
   plug-in get_tsf_dir_file_list_v2 lists during the call). Not 0: handled here, the
   registered on_model_load is not called. */
TESSALINE_PLUGIN_EXPORT uint8_t on_model_load_v2(uint8_t from_container);
/* A project file is being written: write the plug-in's files with
   begin_write_tsf_v2 and write_tsf_v2 during the call. */
TESSALINE_PLUGIN_EXPORT void on_model_save_v2(void);
/* The user edits a property (records of host_api.h, valid during the call). */
TESSALINE_PLUGIN_EXPORT void on_changing_property_or_set(const void* change, const void* value);
/* An entry the plug-in put into the undo history (register_undo_action) is undone
   (operation 0), redone (1) or released (2). */
TESSALINE_PLUGIN_EXPORT void on_undo_redo_action(int32_t number, int32_t operation);

#ifdef __cplusplus
}
#endif

#endif
