/* hello_c: a sample plug-in in C on the flat interface alone (tessaline/plugin_entry.h
   and host_api.h, no framework). It binds two of the viewer's functions by name,
   follows the selection and adds a ribbon button that selects everything.
   Built by this folder's CMakeLists.txt, or with one command:
     cc -std=c11 -Wall -Wextra -shared -fPIC -fvisibility=hidden -I<prefix>/include hello.c -o hello_c.so */
#include "tessaline/plugin_entry.h"

#include <dlfcn.h>
#include <string.h>

static tessaline_handle host;
static tessaline_get_selected_id get_selected_id_fn;
static tessaline_select select_fn;
static tessaline_invalidate invalidate_fn;
static int32_t loads, selections;

/* A function of the viewer by its name; null when this viewer lacks it. ISO C has
   no cast from an object pointer to a function pointer, so the address is copied. */
static void* find(const char* name) {
    return dlsym(RTLD_DEFAULT, name);
}
#define BIND(target, name)                                                                                   \
    do {                                                                                                     \
        void* found_ = find(name);                                                                           \
        memcpy(&(target), &found_, sizeof found_);                                                           \
    } while (0)

static void selection_changed(void) {
    if (get_selected_id_fn != NULL) ++selections;
}
static void select_all(void) {
    tessaline_get_all_objects_id all = NULL;
    BIND(all, "get_all_objects_id");
    if (all == NULL || select_fn == NULL || invalidate_fn == NULL) return;
    select_fn(host, all(host), 1);
    invalidate_fn(host);
}

static const tessaline_char name[] = {'H', 'e', 'l', 'l', 'o', ' ', 'C', 0};
static const tessaline_char maker[] = {'E', 'x', 'a', 'm', 'p', 'l', 'e', 0};
static const tessaline_char caption[] = {'S', 'e', 'l', 'e', 'c', 't', ' ', 'a', 'l', 'l', 0};

TESSALINE_PLUGIN_EXPORT void get_api_verion(const tessaline_api_version* viewer, tessaline_api_version* own) {
    (void)viewer;
    own->major = TESSALINE_API_MAJOR;
    own->minor = TESSALINE_API_MINOR;
}
TESSALINE_PLUGIN_EXPORT void get_plugin_info(tessaline_plugin_info* info) {
    info->display_name = name;
    info->vendor = maker;
}
TESSALINE_PLUGIN_EXPORT void get_plugin_version(tessaline_plugin_version* version) {
    version->major = 1;
}
TESSALINE_PLUGIN_EXPORT void on_plugin_load(tessaline_handle handle, bool reserved, void* window) {
    (void)reserved, (void)window;
    host = handle;
    ++loads;
    BIND(get_selected_id_fn, "get_selected_id");
    BIND(select_fn, "select");
    BIND(invalidate_fn, "invalidate");
    /* Events other than the entry points are registered by name. */
    tessaline_register_event on_selection_change = NULL;
    BIND(on_selection_change, "on_selection_change");
    if (on_selection_change != NULL) on_selection_change(host, selection_changed);
    tessaline_create_button create_button = NULL;
    tessaline_set_button_text set_button_text = NULL;
    BIND(create_button, "create_button");
    BIND(set_button_text, "set_button_text");
    if (create_button != NULL && set_button_text != NULL)
        set_button_text(host, create_button(host, 0, select_all), caption, NULL);
}
TESSALINE_PLUGIN_EXPORT void on_plugin_unload(void) {}

/* For the kit's test: how often the plug-in was loaded, and whether it found the
   viewer's get_selected_id. */
TESSALINE_PLUGIN_EXPORT int32_t hello_c_loads(void) {
    return get_selected_id_fn != NULL ? loads : -loads;
}
