/* A plug-in for the loader's tests, written in C so that the entry points are
   seen exactly as a plug-in of another compiler sees them. The build makes one
   shared object per variant through these definitions:
   API_MAJOR, API_MINOR  the version pair it reports;
   API_ONLY              it exports get_api_verion and nothing else;
   ENGLISH_SPELLING      it names that entry point get_api_version, as authors often do;
   NO_UNLOAD             it lacks on_plugin_unload;
   SILENT_VERSION        its get_api_verion reads the viewer's version and writes none of its own;
   NULL_INFO             its get_plugin_info leaves every text null;
   UNENDED_INFO          its get_plugin_info gives a vendor text of letters that runs into a
                         page nobody may read, without its 0;
   FAULT_ON_THREAD       test_fault_on_own_thread faults on a thread of the plug-in's own,
                         test_call_then_fault_on_own_thread does after a call of the viewer's;
   UNLOAD_CALLS          its load makes a timer, which its unload stops and then starts again;
                         its unload sends a message to the plug-in test_unload_target names,
                         makes a timer and hooks a callback onto the ribbon item "btn_open",
                         all of which would reach code that goes with the plug-ins,
                         load_ifc's a model for a program that is ending, and asks one call
                         of each kind (see unload_kinds);
   CALLING_THREAD        a thread of its own asks get_unit_factor over and over from
                         the load to the unload, which lets the thread see its calls
                         answered after the viewer stopped serving and then joins it;
   LOAD_THEN_CLOSE       its on_plugin_load (the main window still being built) makes a
                         timer and then load_ifc's the file TEST_PLUGIN_LOAD_PATH names; the
                         timer's first tick calls close_application, once;
   VIEW_CALLS_AT_LOAD    its on_plugin_load asks for a screenshot, the view's rectangle, a
                         box on the screen and a point projected, before any view is drawn;
   UNJOINED_THREAD       a thread of its own asks get_unit_factor over and over from the
                         load on, and its unload leaves the thread running, as a careless
                         plug-in does; test_stop_unjoined_thread stops and joins it;
   HANDLE_CALLS          test_unit_factor_with asks get_unit_factor from the plug-in's
                         own code with the handle the test gives it (any thread);
   WAIT_AT_LOAD          its on_plugin_load leaves a file "loaded.<pid>" in the folder
                         TEST_PLUGIN_START_GATE names; the first process to get there
                         (it makes the folder "first") leaves "waiting" and waits until a
                         file "go" appears, so that another copy starts meanwhile. */
#define _GNU_SOURCE /* RTLD_DEFAULT */
#include "tessaline/host_api.h"
#include "tessaline/host_api_geometry.h"
#if defined(LOAD_THEN_CLOSE) || defined(VIEW_CALLS_AT_LOAD)
#include "tessaline/host_api_ui.h"
#endif
#include "tessaline/plugin_entry.h"

#include <dlfcn.h>
#include <sys/select.h>

#include <stdint.h>
#include <stdlib.h>
#include <stdio.h>
#if defined(UNLOAD_CALLS) || defined(LOAD_THEN_CLOSE) || defined(VIEW_CALLS_AT_LOAD) || defined(HANDLE_CALLS)
#include <string.h>
#endif
#ifdef WAIT_AT_LOAD
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef UNENDED_INFO
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(CALLING_THREAD) || defined(FAULT_ON_THREAD) || defined(UNJOINED_THREAD)
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#endif

typedef tessaline_api_version api_version;
typedef tessaline_plugin_info plugin_info_record;

/* What the host did, read back by the tests through the module's symbols. */
int test_load_count = 0;
int test_unload_count = 0;
void* test_handle = 0;
int32_t test_host_major = 0;
int32_t test_host_minor = 0;

/* The C library's select as every library calls it; the program exports a function
   of the same name to plug-ins, which must not answer this call. */
int test_library_select(void) {
    struct timeval none = {0, 0};
    return select(-1, 0, 0, 0, &none);
}

#ifdef ENGLISH_SPELLING
void get_api_version(const api_version* host, api_version* plugin);
void get_api_version(const api_version* host, api_version* plugin) {
#else
void get_api_verion(const api_version* host, api_version* plugin) {
#endif
    test_host_major = host->major;
    test_host_minor = host->minor;
#ifdef SILENT_VERSION
    (void)plugin;
#else
    plugin->major = API_MAJOR;
    plugin->minor = API_MINOR;
#endif
}

#ifndef API_ONLY
#ifndef NULL_INFO
static const tessaline_char name_text[] = {'T', 'e', 's', 't', 0};
static const tessaline_char vendor_text[] = {'K', 'o', 'r', 'v', 'a', 'n', 'e', 't', 0};
static tessaline_char folder_text[1024];
#endif

/* A plug-in made for another interface says so when the viewer asks it anything more. */
#if API_MAJOR != 5 || API_MINOR > 52
#define ASKED_OUTSIDE_ITS_INTERFACE(what) fputs("test plug-in: " what " asked outside its interface\n", stderr)
#else
#define ASKED_OUTSIDE_ITS_INTERFACE(what) ((void)0)
#endif

void get_plugin_info(plugin_info_record* info) {
    ASKED_OUTSIDE_ITS_INTERFACE("get_plugin_info");
#ifndef NULL_INFO
    /* The data folder comes from the test, which makes it in a folder of its own. */
    const char* folder = getenv("TEST_PLUGIN_DATA_FOLDER");
    info->display_name = name_text;
    info->vendor = vendor_text;
#ifdef UNENDED_INFO
    {
        /* Eight letters at the end of a page, the next page unreadable. */
        const long page = sysconf(_SC_PAGESIZE);
        char* pages = mmap(0, (size_t)(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages != MAP_FAILED && mprotect(pages + page, (size_t)page, PROT_NONE) == 0) {
            tessaline_char* letters = (tessaline_char*)(pages + page) - 8;
            for (int i = 0; i < 8; ++i)
                letters[i] = 'A';
            info->vendor = letters;
        }
    }
#endif
    if (folder != 0) {
        size_t i = 0;
        for (; folder[i] != 0 && i + 1 < sizeof folder_text / sizeof folder_text[0]; ++i)
            folder_text[i] = (uint8_t)folder[i];
        folder_text[i] = 0;
        info->data_folder = folder_text;
    }
#else
    (void)info;
#endif
}

/* The plug-in's own version, as the manager lists it. */
void get_plugin_version(tessaline_plugin_version* version) {
    ASKED_OUTSIDE_ITS_INTERFACE("get_plugin_version");
    version->major = 2;
    version->minor = 3;
    version->release = 4;
    version->build = 5;
    version->prerelease = 0;
}

#ifdef HANDLE_CALLS
/* The answer is kept after the call, so that the call returns into this module (a
   call in tail position would return to the test's code). */
volatile double test_last_answer = -1;
double test_unit_factor_with(void* handle) {
    typedef double (*unit_factor_fn)(tessaline_handle);
    unit_factor_fn unit_factor = 0;
    void* found = dlsym(RTLD_DEFAULT, "get_unit_factor");
    memcpy(&unit_factor, &found, sizeof found);
    test_last_answer = unit_factor != 0 ? unit_factor((tessaline_handle)handle) : 0;
    return test_last_answer;
}
/* Marks the project data of the handle's plug-in as to be saved. */
volatile int test_save_marks = 0;
void test_need_save_tsf_with(void* handle) {
    typedef void (*need_save_fn)(tessaline_handle, uint8_t);
    need_save_fn need_save = 0;
    void* found = dlsym(RTLD_DEFAULT, "need_save_tsf");
    memcpy(&need_save, &found, sizeof found);
    if (need_save != 0) need_save((tessaline_handle)handle, 1);
    ++test_save_marks;
}
#endif

#ifdef CALLING_THREAD
/* The thread's calls, the calls it made once the unload had begun, and how many
   of those were answered with anything but 0. */
atomic_int test_thread_calls = 0;
atomic_int test_calls_after_end = 0;
atomic_int test_answers_after_end = 0;
static atomic_int thread_stop = 0;
static atomic_int unloading = 0;
static pthread_t caller;
static int caller_running = 0;

static void* call_in_a_loop(void* unused) {
    typedef double (*unit_factor_fn)(tessaline_handle);
    unit_factor_fn unit_factor = (unit_factor_fn)dlsym(RTLD_DEFAULT, "get_unit_factor");
    (void)unused;
    while (unit_factor != 0 && !atomic_load(&thread_stop)) {
        const int late = atomic_load(&unloading);
        const double answer = unit_factor((tessaline_handle)test_handle);
        atomic_fetch_add(&test_thread_calls, 1);
        if (late) {
            atomic_fetch_add(&test_calls_after_end, 1);
            if (answer != 0.0) atomic_fetch_add(&test_answers_after_end, 1);
        }
    }
    return 0;
}
#endif

#ifdef UNJOINED_THREAD
/* The thread's calls so far; it runs in the module's code between them. */
atomic_int test_unjoined_calls = 0;
static atomic_int unjoined_stop = 0;
static pthread_t unjoined;
static int unjoined_running = 0;

static void* call_until_stopped(void* unused) {
    typedef double (*unit_factor_fn)(tessaline_handle);
    unit_factor_fn unit_factor = (unit_factor_fn)dlsym(RTLD_DEFAULT, "get_unit_factor");
    (void)unused;
    while (unit_factor != 0 && !atomic_load(&unjoined_stop)) {
        (void)unit_factor((tessaline_handle)test_handle);
        atomic_fetch_add(&test_unjoined_calls, 1);
    }
    return 0;
}

void test_stop_unjoined_thread(void) {
    if (!unjoined_running) return;
    atomic_store(&unjoined_stop, 1);
    pthread_join(unjoined, 0);
    unjoined_running = 0;
}
#endif

#ifdef FAULT_ON_THREAD
/* Kept a function of its own, exported, so that the crash report can name it. */
__attribute__((noinline, visibility("default"))) void* test_fault_here(void* unused) {
    volatile int* volatile nowhere = (int*)16;
    (void)unused;
    *nowhere = 1;
    return 0;
}

void test_fault_on_own_thread(void) {
    pthread_t thread;
    if (pthread_create(&thread, 0, test_fault_here, 0) == 0) pthread_join(thread, 0);
}

/* Asks the viewer a question from its own thread (which answers 0 off the GUI
   thread), then faults in its own code. */
__attribute__((noinline, visibility("default"))) void* test_call_then_fault(void* unused) {
    typedef int32_t (*tsf_size_fn)(tessaline_handle);
    tsf_size_fn tsf_size = (tsf_size_fn)dlsym(RTLD_DEFAULT, "get_tsf_size");
    volatile int* volatile nowhere = (int*)16;
    (void)unused;
    if (tsf_size != 0) *nowhere = tsf_size((tessaline_handle)test_handle);
    *nowhere = 1;
    return 0;
}

void test_call_then_fault_on_own_thread(void) {
    pthread_t thread;
    if (pthread_create(&thread, 0, test_call_then_fault, 0) == 0) pthread_join(thread, 0);
}
#endif

#ifdef UNLOAD_CALLS
/* What the unload's calls answered, and what reached this plug-in afterwards. */
char test_unload_target[64];
int test_unload_message = -1;
int test_unload_hook = -1;
void* test_unload_timer = (void*)1;
int test_unload_ticks = 0;
int test_unload_clicks = 0;
int test_unload_load = -1;
int test_messages_heard = 0;
static void* load_timer = 0;
static void unload_tick(int32_t user) {
    (void)user;
    ++test_unload_ticks;
}
static void unload_click(void) {
    ++test_unload_clicks;
}
static uint8_t heard(const tessaline_char* sender, const tessaline_char* text) {
    (void)sender, (void)text;
    ++test_messages_heard;
    return 1;
}
static void* host_function(const char* name) {
    return dlsym(RTLD_DEFAULT, name);
}
/* What calls of each kind answered in the unload, for the archive and the name the test
   gives: reads of the plug-in's own (a plug-in's status, the language) are answered; the
   model's unit factor and all-objects id, an archive written and a timer are refused. */
char test_unload_archive[512];
char test_unload_self[64];
double test_unload_unit_factor = -1;
uint64_t test_unload_all_objects = 1;
int test_unload_zip = -1;
int test_unload_status_written = -1;
int test_unload_language = -1;
static void to_text(const char* from, tessaline_char* to, size_t room) {
    size_t i = 0;
    for (; from[i] != 0 && i + 1 < room; ++i)
        to[i] = (unsigned char)from[i];
    to[i] = 0;
}
static void unload_kinds(void) {
    static const tessaline_char entry[] = {'e', '.', 't', 'x', 't', 0};
    tessaline_char archive[512], self[64];
    unsigned char status[21];
    void* found = host_function("get_unit_factor");
    tessaline_get_unit_factor unit_factor = 0;
    tessaline_get_all_objects_id all_objects = 0;
    tessaline_ts_zip_write_buffer zip_write = 0;
    tessaline_get_plugin_status2 status2 = 0;
    tessaline_get_language language = 0;
    memcpy(&unit_factor, &found, sizeof found);
    found = host_function("get_all_objects_id");
    memcpy(&all_objects, &found, sizeof found);
    found = host_function("ts_zip_write_buffer");
    memcpy(&zip_write, &found, sizeof found);
    found = host_function("get_plugin_status2");
    memcpy(&status2, &found, sizeof found);
    found = host_function("get_language");
    memcpy(&language, &found, sizeof found);
    to_text(test_unload_archive, archive, sizeof archive / sizeof archive[0]);
    to_text(test_unload_self, self, sizeof self / sizeof self[0]);
    if (unit_factor != 0) test_unload_unit_factor = unit_factor(test_handle);
    if (all_objects != 0) test_unload_all_objects = all_objects(test_handle);
    if (zip_write != 0 && archive[0] != 0) test_unload_zip = zip_write(archive, entry, "x", 1);
    memset(status, 0xEE, sizeof status);
    if (status2 != 0 && self[0] != 0) {
        status2(test_handle, self, status);
        test_unload_status_written = status[0] != 0xEE;
    }
    if (language != 0) test_unload_language = language(test_handle) != 0;
}
static void unload_calls(void) {
    static const tessaline_char item[] = {'b', 't', 'n', '_', 'o', 'p', 'e', 'n', 0};
    static const tessaline_char text[] = {'b', 'y', 'e', 0};
    tessaline_char target[64];
    size_t i = 0;
    tessaline_send_plugin_massage send = 0;
    tessaline_set_new_timer timer = 0;
    tessaline_register_on_button_click hook = 0;
    tessaline_reset_timer reset = 0;
    void* found = host_function("reset_timer");
    memcpy(&reset, &found, sizeof found);
    /* As a careful plug-in does: its own timer stopped first; then, as a careless one, started. */
    if (reset != 0) {
        reset(load_timer, 0, 0);
        reset(load_timer, 1, 0);
    }
    found = host_function("send_plugin_massage");
    memcpy(&send, &found, sizeof found);
    found = host_function("set_new_timer");
    memcpy(&timer, &found, sizeof found);
    found = host_function("register_on_button_click");
    memcpy(&hook, &found, sizeof found);
    for (; test_unload_target[i] != 0 && i + 1 < sizeof target / sizeof target[0]; ++i)
        target[i] = (unsigned char)test_unload_target[i];
    target[i] = 0;
    if (send != 0 && i > 0) test_unload_message = send(test_handle, target, text);
    if (timer != 0) test_unload_timer = timer(1, unload_tick, 0);
    if (hook != 0) test_unload_hook = hook(test_handle, item, unload_click);
    {
        static const tessaline_char model[] = {'u', 'n', 'l', 'o', 'a', 'd', '.', 'i', 'f', 'c', 0};
        tessaline_load_ifc load = 0;
        found = host_function("load_ifc");
        memcpy(&load, &found, sizeof found);
        if (load != 0) test_unload_load = load(test_handle, model);
    }
    unload_kinds();
}
#endif

#ifdef LOAD_THEN_CLOSE
/* What load_ifc answered (-1 before it returned) and how often the timer closed. */
int test_load_answer = -1;
int test_closes = 0;
static void* close_timer = 0;
static void* viewer_function(const char* name) {
    return dlsym(RTLD_DEFAULT, name);
}
static void close_tick(int32_t user) {
    tessaline_close_application_fn close_application = 0;
    tessaline_reset_timer reset = 0;
    void* found = viewer_function("close_application");
    (void)user;
    memcpy(&close_application, &found, sizeof found);
    found = viewer_function("reset_timer");
    memcpy(&reset, &found, sizeof found);
    if (reset != 0) reset(close_timer, 0, 0);
    if (test_closes++ == 0 && close_application != 0) close_application(test_handle);
}
static void load_then_close(tessaline_handle handle) {
    tessaline_set_new_timer timer = 0;
    tessaline_load_ifc load = 0;
    tessaline_char path[1024];
    const char* file = getenv("TEST_PLUGIN_LOAD_PATH");
    size_t i = 0;
    void* found = viewer_function("set_new_timer");
    memcpy(&timer, &found, sizeof found);
    found = viewer_function("load_ifc");
    memcpy(&load, &found, sizeof found);
    for (; file != 0 && file[i] != 0 && i + 1 < sizeof path / sizeof path[0]; ++i)
        path[i] = (unsigned char)file[i];
    path[i] = 0;
    if (timer != 0) close_timer = timer(100, close_tick, 0);
    if (load != 0) test_load_answer = load(handle, path);
}
#endif

#ifdef VIEW_CALLS_AT_LOAD
/* What the screenshot answered (2 before it was asked for), and whether the records given to
   the other calls came back as they went in (the rectangle) or zeroed (the others). */
int test_screenshot_answer = 2;
int test_rect_untouched = 0;
static void* view_function(const char* name) {
    return dlsym(RTLD_DEFAULT, name);
}
static void view_calls(tessaline_handle handle) {
    tessaline_render_screenshot_fn screenshot = 0;
    tessaline_get_view_rect_fn view_rect = 0;
    tessaline_get_2d_bounds_fn bounds = 0;
    tessaline_project_to_2d_fn project = 0;
    static uint8_t pixels[8 * 8 * 3];
    tessaline_view_rect rect = {-7, -7, -7, -7};
    uint64_t id = 1;
    tessaline_bounds_2d box;
    tessaline_projection_point point;
    tessaline_screen_point at;
    void* found = view_function("render_screenshot");
    memcpy(&screenshot, &found, sizeof found);
    found = view_function("get_view_rect");
    memcpy(&view_rect, &found, sizeof found);
    found = view_function("get_2d_bounds");
    memcpy(&bounds, &found, sizeof found);
    found = view_function("project_to_2d");
    memcpy(&project, &found, sizeof found);
    memset(&point, 0, sizeof point);
    point.id = 1;
    if (screenshot != 0) test_screenshot_answer = screenshot(handle, 8, 8, pixels);
    if (view_rect != 0) view_rect(handle, &rect);
    test_rect_untouched = rect.left == -7 && rect.bottom == -7;
    if (bounds != 0) bounds(handle, &id, &box, 1, 0);
    if (project != 0) project(handle, &point, &at, 1, 0);
}
#endif

#ifdef WAIT_AT_LOAD
static void leave_file(const char* folder, const char* name) {
    char path[1024];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    FILE* file = fopen(path, "w");
    if (file != 0) fclose(file);
}

static void wait_at_load(void) {
    const char* folder = getenv("TEST_PLUGIN_START_GATE");
    char name[64];
    char path[1024];
    struct stat st;
    long i;
    if (folder == 0) return;
    snprintf(name, sizeof name, "loaded.%ld", (long)getpid());
    leave_file(folder, name);
    snprintf(path, sizeof path, "%s/first", folder);
    if (mkdir(path, 0700) != 0) return;
    leave_file(folder, "waiting");
    snprintf(path, sizeof path, "%s/go", folder);
    /* At most ten minutes, in steps of 10 ms. */
    for (i = 0; i < 60000 && stat(path, &st) != 0; ++i) {
        struct timeval step = {0, 10000};
        select(0, 0, 0, 0, &step);
    }
}
#endif

void on_plugin_load(tessaline_handle handle, bool reserved, void* main_window) {
    (void)reserved;
    (void)main_window;
    test_handle = handle;
    ++test_load_count;
#ifdef UNLOAD_CALLS
    {
        tessaline_register_message listen = 0;
        tessaline_set_new_timer timer = 0;
        void* found = host_function("on_plugin_message");
        memcpy(&listen, &found, sizeof found);
        if (listen != 0) listen(handle, heard);
        found = host_function("set_new_timer");
        memcpy(&timer, &found, sizeof found);
        if (timer != 0) load_timer = timer(60000, unload_tick, 1);
    }
#endif
#ifdef CALLING_THREAD
    caller_running = pthread_create(&caller, 0, call_in_a_loop, 0) == 0;
#endif
#ifdef UNJOINED_THREAD
    unjoined_running = pthread_create(&unjoined, 0, call_until_stopped, 0) == 0;
#endif
#ifdef LOAD_THEN_CLOSE
    load_then_close(handle);
#endif
#ifdef VIEW_CALLS_AT_LOAD
    view_calls(handle);
#endif
#ifdef WAIT_AT_LOAD
    wait_at_load();
#endif
}

#ifndef NO_UNLOAD
void on_plugin_unload(void) {
    ++test_unload_count;
#ifdef LOAD_THEN_CLOSE
    /* The program may unload the plug-in before the test can read its values: told here. */
    {
        char told[32];
        snprintf(told, sizeof told, "%d %d", test_load_answer, test_closes);
        setenv("TEST_PLUGIN_LOAD_THEN_CLOSE", told, 1);
    }
#endif
#ifdef UNLOAD_CALLS
    unload_calls();
#endif
#ifdef CALLING_THREAD
    /* The viewer serves no more calls: a few more are made before the thread stops. */
    if (caller_running) {
        atomic_store(&unloading, 1);
        for (long i = 0; i < 100000000L && atomic_load(&test_calls_after_end) < 3; ++i)
            sched_yield();
        atomic_store(&thread_stop, 1);
        pthread_join(caller, 0);
        caller_running = 0;
    }
#endif
}
#endif

/* Drag and drop: the answer to a drag's start, set by the test, and the drops and
   property edits that reached the plug-in. */
int32_t test_drag_answer = 1;
int test_drops = 0;
int test_property_changes = 0;

/* What the drag brought: the entered text, the drag-overs, the drop's position and,
   when the test sets test_read_drop_position, the object id and point get_dropped_pos
   told during the drop. */
int test_read_drop_position = 0;
char test_drag_text[256];
int test_drag_overs = 0;
int32_t test_drop_x = -1, test_drop_y = -1;
uint64_t test_drop_object = 0;
double test_drop_point[3];

int32_t on_drag_enter(const char* text, int32_t a, int32_t b) {
    size_t i = 0;
    (void)a, (void)b;
    for (; text != 0 && text[i] != 0 && i + 1 < sizeof test_drag_text; ++i)
        test_drag_text[i] = text[i];
    test_drag_text[i] = 0;
    return test_drag_answer;
}

int32_t on_drag_over(int32_t a, int32_t b, int32_t c) {
    (void)a, (void)b;
    ++test_drag_overs;
    return c;
}

int32_t on_drop(const char* text, int32_t x, int32_t y, int32_t c) {
    typedef void (*dropped_fn)(tessaline_handle, tessaline_picked_point*);
    dropped_fn dropped = (dropped_fn)dlsym(RTLD_DEFAULT, "get_dropped_pos");
    (void)text, (void)c;
    ++test_drops;
    test_drop_x = x;
    test_drop_y = y;
    if (dropped != 0 && test_read_drop_position) {
        tessaline_picked_point picked;
        dropped((tessaline_handle)test_handle, &picked);
        test_drop_object = picked.id;
        test_drop_point[0] = picked.point[0];
        test_drop_point[1] = picked.point[1];
        test_drop_point[2] = picked.point[2];
    }
    return 4;
}

/* The last property edit request as it came, its texts copied: the records live only
   during the call. */
tessaline_property_edit test_edit;
tessaline_property_value test_value;
uint16_t test_edit_global_id[64], test_edit_set_name[64], test_value_name[64], test_value_description[64],
    test_value_text[64];
char test_edit_entity[64], test_value_unit[64];

static void copy16(uint16_t* to, const uint16_t* from) {
    int i = 0;
    for (; from != 0 && from[i] != 0 && i < 63; ++i) to[i] = from[i];
    to[i] = 0;
}
static void copy8(char* to, const char* from) {
    int i = 0;
    for (; from != 0 && from[i] != 0 && i < 63; ++i) to[i] = from[i];
    to[i] = 0;
}

void on_changing_property_or_set(const void* change, const void* value) {
    ++test_property_changes;
    if (change == 0 || value == 0) return;
    test_edit = *(const tessaline_property_edit*)change;
    test_value = *(const tessaline_property_value*)value;
    copy16(test_edit_global_id, test_edit.global_id);
    copy16(test_edit_set_name, (const uint16_t*)test_edit.unused1);
    copy16(test_value_name, test_value.name);
    copy16(test_value_description, test_value.description);
    copy16(test_value_text, test_value.text);
    copy8(test_edit_entity, (const char*)(uintptr_t)test_edit.unused2);
    copy8(test_value_unit, test_value.unit);
}

/* What the model-load entry point saw: the flag and the files of the plug-in's
   folder the program listed (-1: it gave no list), the first of them in ASCII,
   and what reading that file gave (its size, and its bytes as text). */
int test_model_loads = 0;
int test_from_container = -1;
int test_listed_count = -1;
char test_first_listed[64];
int64_t test_first_size = -1;
char test_first_content[64];
/* Not 0: the room the read claims instead of the buffer's own. */
uint64_t test_read_room = 0;

typedef uint8_t (*begin_fn)(tessaline_handle, const tessaline_char*);
typedef int64_t (*read_v2_fn)(tessaline_handle, void*, uint64_t, uint8_t);
typedef int64_t (*size_v2_fn)(tessaline_handle);
typedef uint8_t (*write_v2_fn)(tessaline_handle, const void*, uint64_t, uint8_t);

static void read_first_listed(const tessaline_char* name) {
    begin_fn begin = (begin_fn)dlsym(RTLD_DEFAULT, "begin_read_tsf_v2");
    read_v2_fn read = (read_v2_fn)dlsym(RTLD_DEFAULT, "read_tsf_v2");
    size_v2_fn size = (size_v2_fn)dlsym(RTLD_DEFAULT, "get_tsf_size_v2");
    int64_t n = 0;
    if (begin == 0 || read == 0 || size == 0 || !begin((tessaline_handle)test_handle, name)) return;
    test_first_size = size((tessaline_handle)test_handle);
    n = read((tessaline_handle)test_handle, test_first_content,
             test_read_room != 0 ? test_read_room : sizeof test_first_content - 1, 0);
    test_first_content[n > 0 ? n : 0] = 0;
}

/* What on_model_save_v2 writes, set by the test: a file "a.dat" holding the text
   (nothing when it is empty), and the answers of its calls: the begin, the write,
   a begin with the name the test gives as test_bad_name (ASCII). */
char test_save_text[64];
char test_bad_name[64];
int test_save_answers[3] = {-1, -1, -1};
/* Not 0: the length the write passes instead of the text's own. */
uint64_t test_save_length = 0;
/* Not empty: a file (its path in ASCII) the save copies in with write_file_to_tsf_v2 after
   beginning "b.dat", and that call's answer (-1: not made). */
char test_save_file[256];
int test_save_file_answer = -1;
typedef uint8_t (*tsf_file_fn)(tessaline_handle, const tessaline_char*);

void on_model_save_v2(void) {
    static const tessaline_char a_dat[] = {'a', '.', 'd', 'a', 't', 0};
    tessaline_char bad[64];
    begin_fn begin = (begin_fn)dlsym(RTLD_DEFAULT, "begin_write_tsf_v2");
    write_v2_fn write = (write_v2_fn)dlsym(RTLD_DEFAULT, "write_tsf_v2");
    size_t i = 0, n = 0;
    if (begin == 0 || write == 0) return;
    for (; test_bad_name[i] != 0 && i + 1 < sizeof bad / sizeof bad[0]; ++i)
        bad[i] = (uint8_t)test_bad_name[i];
    bad[i] = 0;
    test_save_answers[2] = test_bad_name[0] != 0 ? begin((tessaline_handle)test_handle, bad) : -1;
    if (test_save_file[0] != 0) {
        static const tessaline_char b_dat[] = {'b', '.', 'd', 'a', 't', 0};
        tessaline_char file[256];
        tsf_file_fn copy = (tsf_file_fn)dlsym(RTLD_DEFAULT, "write_file_to_tsf_v2");
        size_t k = 0;
        for (; test_save_file[k] != 0 && k + 1 < sizeof file / sizeof file[0]; ++k)
            file[k] = (uint8_t)test_save_file[k];
        file[k] = 0;
        test_save_file_answer =
            copy != 0 && begin((tessaline_handle)test_handle, b_dat) ? copy((tessaline_handle)test_handle, file) : -1;
    }
    if (test_save_text[0] == 0) return;
    while (test_save_text[n] != 0)
        ++n;
    test_save_answers[0] = begin((tessaline_handle)test_handle, a_dat);
    test_save_answers[1] =
        write((tessaline_handle)test_handle, test_save_text, test_save_length != 0 ? test_save_length : n, 0);
}

uint8_t on_model_load_v2(uint8_t from_container) {
    typedef const tessaline_char* const* (*list_fn)(tessaline_handle);
    list_fn list = (list_fn)dlsym(RTLD_DEFAULT, "get_tsf_dir_file_list_v2");
    const tessaline_char* const* names = list != 0 ? list((tessaline_handle)test_handle) : 0;
    ++test_model_loads;
    test_from_container = from_container;
    test_listed_count = -1;
    test_first_listed[0] = 0;
    test_first_size = -1;
    test_first_content[0] = 0;
    if (names != 0) {
        int i = 0;
        for (test_listed_count = 0; names[test_listed_count] != 0; ++test_listed_count) {
        }
        for (; names[0][i] != 0 && i + 1 < (int)sizeof test_first_listed; ++i)
            test_first_listed[i] = (char)names[0][i];
        test_first_listed[i] = 0;
        read_first_listed(names[0]);
    }
    return 0;
}
/* The undo entry point: each call's number and operation, in order (at most 16). */
int test_undo_calls = 0;
int32_t test_undo_log[16][2];

void on_undo_redo_action(int32_t number, int32_t operation) {
    if (test_undo_calls < 16) {
        test_undo_log[test_undo_calls][0] = number;
        test_undo_log[test_undo_calls][1] = operation;
    }
    ++test_undo_calls;
}
#endif
