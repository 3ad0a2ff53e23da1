# cmake -DBUILD_DIR=... -DSCRATCH=... -DGENERATOR=... -DCC=... -DCXX=... [-DLAUNCHER=...]
#       -P plugin_kit_build.cmake
# Installs the plug-in kit of the build folder BUILD_DIR into SCRATCH/prefix and
# compiles each installed header on its own, as the first include of a file (the C
# headers as C99 and C11, every header as C++17 and C++20, warnings as errors). Then
# the prefix moves to SCRATCH/moved, as a kit copied to another machine does, and the
# samples selection_watch and model_tour (C++, framework; model_tour with Qt widgets)
# and hello_c (C, headers only) are
# configured and built from the copy the kit installs beside its guide, with their
# own CMakeLists.txt and nothing of the program's tree; hello_c is also built with
# the one compiler command its source gives. A small project of an author's own checks
# what tessaline_c_plugin and tessaline_plugin make of a C++ source and of a call to a
# function nothing defines, and builds a C plug-in as strict C11 and a framework one as
# C++17, both with -pedantic. The samples build with -Wall -Wextra
# -Werror, and the plain commands link with --no-undefined, as the guide suggests. The modules end up as
# SCRATCH/build/selection_watch/selection_watch.so, SCRATCH/build/model_tour/model_tour.so,
# SCRATCH/build/hello_c/hello_c.so and SCRATCH/plain/hello_c.so; selection_watch is
# also built by the guide's one compiler command for a framework plug-in, with the
# kit's version script, and must export the entry points alone. Where pkg-config is
# there, hello_c and selection_watch are built once more by the flags of the kit's
# pkg-config files (SCRATCH/pkg).
cmake_policy(VERSION 3.25)
foreach(name BUILD_DIR SCRATCH GENERATOR CC CXX)
    if(NOT DEFINED ${name})
        message(FATAL_ERROR "plugin_kit_build: ${name} is not given")
    endif()
endforeach()
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "plugin_kit_build: ${ARGN}\n${out}")
    endif()
endfunction()

run("${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${SCRATCH}/prefix" --component plugin_kit)
set(doc share/doc/Tessaline_plugin)
foreach(needed include/tessaline/plugin_entry.h include/tessaline/Plugin_base.h ${doc}/README.md
        ${doc}/examples/CMakeLists.txt ${doc}/examples/hello_c/hello.c lib/pkgconfig/tessaline_plugin.pc
        lib/pkgconfig/tessaline_plugin_headers.pc)
    if(NOT EXISTS "${SCRATCH}/prefix/${needed}")
        message(FATAL_ERROR "plugin_kit_build: the kit lacks ${needed}")
    endif()
endforeach()
# A header a plug-in includes first must bring what it uses.
file(GLOB kit_headers RELATIVE "${SCRATCH}/prefix/include" "${SCRATCH}/prefix/include/tessaline/*.h")
if(NOT kit_headers)
    message(FATAL_ERROR "plugin_kit_build: the kit installs no headers")
endif()
set(strict -Wall -Wextra -Werror -pedantic -fsyntax-only "-I${SCRATCH}/prefix/include")
foreach(header IN LISTS kit_headers)
    string(MAKE_C_IDENTIFIER "${header}" stem)
    set(source "${SCRATCH}/headers/${stem}")
    file(WRITE "${source}.c" "#include \"${header}\"\nint header_alone(void);\n")
    file(WRITE "${source}.cpp" "#include \"${header}\"\nint header_alone();\n")
    # The framework's C++ headers (Plugin_*.h) are not for C.
    if(NOT header MATCHES "/Plugin_")
        foreach(standard c99 c11)
            run("${CC}" -std=${standard} ${strict} "${source}.c")
        endforeach()
    endif()
    foreach(standard c++17 c++20)
        run("${CXX}" -std=${standard} ${strict} "${source}.cpp")
    endforeach()
endforeach()

# The kit works wherever it is put: nothing in it names the folder it was installed to.
file(RENAME "${SCRATCH}/prefix" "${SCRATCH}/moved")
set(kit "${SCRATCH}/moved")

set(launcher "")
if(LAUNCHER)
    set(launcher "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}" "-DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER}")
endif()
run("${CMAKE_COMMAND}" -S "${kit}/${doc}/examples" -B "${SCRATCH}/build" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${kit}" "-DCMAKE_C_COMPILER=${CC}" "-DCMAKE_CXX_COMPILER=${CXX}"
    -DCMAKE_BUILD_TYPE=Release "-DTESSALINE_EXAMPLES=selection_watch\;model_tour\;hello_c" ${launcher}
    # An author's usual warnings: the kit's headers and package must not bring any.
    "-DCMAKE_C_FLAGS=-Wall -Wextra -Werror" "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror")
run("${CMAKE_COMMAND}" --build "${SCRATCH}/build")
foreach(module selection_watch/selection_watch.so model_tour/model_tour.so hello_c/hello_c.so)
    if(NOT EXISTS "${SCRATCH}/build/${module}")
        message(FATAL_ERROR "plugin_kit_build: no ${module} was built")
    endif()
endforeach()
# An author's own project on the package: a module of tessaline_c_plugin (a C++ source
# on the flat interface) and one of tessaline_plugin export the entry points and the
# names they list after EXPORTS alone, not the author's own functions nor the standard
# library's templates they instantiate (std::map's members have default visibility
# whatever the compiler is told); a module of either that calls a function no
# library defines fails its build rather than its load; and one copied into a plug-ins
# sub-folder with a library of its own finds the library beside it.
set(author "${SCRATCH}/author")
file(WRITE "${author}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(author LANGUAGES C CXX)
find_package(Tessaline_plugin 5.49 REQUIRED)
tessaline_c_plugin(flat_cxx SOURCES flat_cxx.cpp)
tessaline_plugin(framework_maps SOURCES framework_maps.cpp EXPORTS framework_maps_count)
tessaline_c_plugin(missing_c SOURCES missing.c)
tessaline_plugin(missing_framework SOURCES missing.cpp)
add_library(author_helper SHARED helper.c)
tessaline_c_plugin(with_helper SOURCES with_helper.c)
target_link_libraries(with_helper PRIVATE author_helper)
# Strict ISO C11 and C++17, as many authors' own projects build.
tessaline_c_plugin(strict_c11 SOURCES strict_c11.c)
set_target_properties(strict_c11 PROPERTIES C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(strict_c11 PRIVATE -pedantic)
tessaline_plugin(framework_17 SOURCES framework_maps.cpp EXPORTS framework_maps_count)
set_target_properties(framework_17 PROPERTIES CXX_STANDARD 17 CXX_EXTENSIONS OFF)
target_compile_options(framework_17 PRIVATE -pedantic)
# The framework carries every function the guide describes, under its own name.
tessaline_plugin(framework_calls SOURCES framework_calls.cpp)
")
file(WRITE "${author}/framework_calls.cpp" "#include \"tessaline/Plugin_base.h\"
class Calls : public cpp::PluginBase {
public:
    explicit Calls(void* module) : PluginBase(module, u\"Calls\") {}
    void on_model_load() override {
        PluginBase::on_model_load();
        static const char text[] = {'I', 'S', 'O'};
        tessaline_measure_record_v1 measure{};
        cpp::get_measure_v1(plugin_handle, &measure);
        char bytes[8];
        if (cpp::file_was_added(plugin_handle) && cpp::begin_read_tsf(plugin_handle, u\"notes.txt\"))
            (void)cpp::read_tsf(plugin_handle, bytes, cpp::get_tsf_size(plugin_handle) < 8 ? 8 : 0);
        if (cpp::begin_write_tsf(plugin_handle, u\"notes.txt\")) (void)cpp::write_tsf(plugin_handle, bytes, 0);
        (void)cpp::extract_file_from_tsf(plugin_handle, all_objects_id, u\"/tmp/model.ifc\");
        (void)cpp::load_ifc_from_buffer(plugin_handle, u\"memory.ifc\", text, 3);
    }
    // Every event the guide names has its override, the question whether the model may go too.
    bool can_clear_model() override { return all_objects_id != 0; }
};
TESSALINE_PLUGIN_CLASS(Calls)
")
# What the guide shows a C plug-in doing under -std=c11 -pedantic: u\"...\" literals in
# the records, a viewer function copied out of dlsym's answer, a thread, and the
# settings folder made under the configuration home.
file(WRITE "${author}/strict_c11.c" "#include \"tessaline/plugin_entry.h\"
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
static tessaline_handle host;
static tessaline_get_id_list get_selected;
static void* count_selected(void* unused) {
    (void)unused;
    return get_selected != NULL && get_selected(host, NULL, 0) > 0 ? unused : NULL;
}
TESSALINE_PLUGIN_EXPORT void get_api_verion(const tessaline_api_version* viewer, tessaline_api_version* own) {
    (void)viewer;
    own->major = TESSALINE_API_MAJOR;
    own->minor = TESSALINE_API_MINOR;
}
TESSALINE_PLUGIN_EXPORT void get_plugin_info(tessaline_plugin_info* info) {
    info->display_name = u\"Strict C11\";
    info->description = u\"Built with -std=c11 -pedantic\";
}
TESSALINE_PLUGIN_EXPORT void on_plugin_load(tessaline_handle handle, bool reserved, void* window) {
    (void)reserved, (void)window;
    host = handle;
    void* found = dlsym(RTLD_DEFAULT, \"get_selected\");
    memcpy(&get_selected, &found, sizeof found);
    char folder[512];
    const char* home = getenv(\"HOME\");
    snprintf(folder, sizeof folder, \"%s/.config\", home != NULL ? home : \"\");
    (void)mkdir(folder, 0700);
}
TESSALINE_PLUGIN_EXPORT void on_plugin_unload(void) {
    pthread_t worker;
    if (pthread_create(&worker, NULL, count_selected, NULL) == 0) pthread_join(worker, NULL);
}
")
file(WRITE "${author}/helper.c" "int author_helper(void);\nint author_helper(void) { return 42; }\n")
file(WRITE "${author}/with_helper.c" "#include \"tessaline/plugin_entry.h\"
int author_helper(void);
TESSALINE_PLUGIN_EXPORT void on_plugin_unload(void) { (void)author_helper(); }
")
file(WRITE "${author}/flat_cxx.cpp" "#include \"tessaline/plugin_entry.h\"
#include <map>
#include <string>
struct Names {
    const tessaline_char* first();
    std::map<std::u16string, int> seen;
};
const tessaline_char* Names::first() {
    static const tessaline_char flat[] = {'F', 'l', 'a', 't', 0};
    ++seen[u\"Flat\"];
    return flat;
}
Names names_of_mine;
void get_api_verion(const tessaline_api_version*, tessaline_api_version* own) {
    own->major = TESSALINE_API_MAJOR;
    own->minor = TESSALINE_API_MINOR;
}
void get_plugin_info(tessaline_plugin_info* info) { info->display_name = names_of_mine.first(); }
void on_plugin_load(tessaline_handle, bool, void*) {}
void on_plugin_unload() {}
")
file(WRITE "${author}/framework_maps.cpp" "#include \"tessaline/Plugin_base.h\"
#include <map>
#include <string>
static std::map<std::u16string, int> counts;
class Maps : public cpp::PluginBase {
public:
    explicit Maps(void* module) : PluginBase(module, u\"Maps\") {}
    void on_selection_change() override { ++counts[u\"selection\"]; }
};
TESSALINE_PLUGIN_CLASS(Maps)
extern \"C\" __attribute__((visibility(\"default\"))) int framework_maps_count() { return (int)counts.size(); }
")
file(WRITE "${author}/missing.c" "#include \"tessaline/plugin_entry.h\"
void helper_nobody_defines(void);
TESSALINE_PLUGIN_EXPORT void on_plugin_unload(void) { helper_nobody_defines(); }
")
file(WRITE "${author}/missing.cpp" "#include \"tessaline/Plugin_base.h\"
void helper_nobody_defines();
class Missing : public cpp::PluginBase {
public:
    explicit Missing(void* module) : PluginBase(module, u\"Missing\") {}
    void on_selection_change() override { helper_nobody_defines(); }
};
TESSALINE_PLUGIN_CLASS(Missing)
")
run("${CMAKE_COMMAND}" -S "${author}" -B "${author}/build" -G "${GENERATOR}" "-DCMAKE_PREFIX_PATH=${kit}"
    "-DCMAKE_C_COMPILER=${CC}" "-DCMAKE_CXX_COMPILER=${CXX}" -DCMAKE_BUILD_TYPE=Release ${launcher}
    "-DCMAKE_C_FLAGS=-Wall -Wextra -Werror" "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror")
run("${CMAKE_COMMAND}" --build "${author}/build" --target flat_cxx framework_maps with_helper strict_c11 framework_17
    framework_calls)
find_program(nm_program NAMES nm REQUIRED)
# The sorted names a module's dynamic symbol table defines.
function(defined_symbols module result)
    execute_process(COMMAND "${nm_program}" -D --defined-only "${module}" RESULT_VARIABLE status
        OUTPUT_VARIABLE symbols)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "plugin_kit_build: nm cannot read ${module}")
    endif()
    string(REGEX REPLACE "[0-9a-f]+ [A-Za-z] " "" symbols "${symbols}")
    string(REPLACE "\n" ";" symbols "${symbols}")
    list(REMOVE_ITEM symbols "")
    list(SORT symbols)
    set(${result} "${symbols}" PARENT_SCOPE)
endfunction()
set(entry_points get_api_verion get_plugin_info get_plugin_version get_start_failure on_drag_enter on_drag_over
    on_drop on_gui_colors_change on_model_load_v2 on_model_save_v2 on_plugin_load on_plugin_unload)
defined_symbols("${author}/build/flat_cxx.so" symbols)
if(NOT symbols STREQUAL "get_api_verion;get_plugin_info;on_plugin_load;on_plugin_unload")
    message(FATAL_ERROR "plugin_kit_build: a C++ module of tessaline_c_plugin exports ${symbols}, not its entry points alone")
endif()
defined_symbols("${author}/build/framework_maps.so" symbols)
set(expected ${entry_points} framework_maps_count)
list(SORT expected)
if(NOT symbols STREQUAL expected)
    message(FATAL_ERROR "plugin_kit_build: a module of tessaline_plugin exports ${symbols}, not ${expected}")
endif()
# A plug-in with a library of its own, copied into its sub-folder of a plug-ins folder,
# finds the library there (not in the build folder it was linked in).
set(copied "${author}/plugins/with_helper")
file(MAKE_DIRECTORY "${copied}")
file(COPY "${author}/build/with_helper.so" "${author}/build/libauthor_helper.so" DESTINATION "${copied}")
find_program(ldd_program NAMES ldd REQUIRED)
execute_process(COMMAND "${ldd_program}" "${copied}/with_helper.so" RESULT_VARIABLE status OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "libauthor_helper.so => ${copied}/libauthor_helper.so")
    message(FATAL_ERROR "plugin_kit_build: a module copied beside its own library does not find it there:\n${out}")
endif()
# Its run path is that alone: no folder of the build, which would be searched on the
# machine it is copied to.
find_program(readelf_program NAMES readelf REQUIRED)
execute_process(COMMAND "${readelf_program}" -d "${copied}/with_helper.so" OUTPUT_VARIABLE out)
if(NOT out MATCHES "Library runpath: \\[\\$ORIGIN\\]")
    message(FATAL_ERROR "plugin_kit_build: the run path of a module is not $ORIGIN alone:\n${out}")
endif()
# The samples as the kit builds them: the entry points and what their tests read.
defined_symbols("${SCRATCH}/build/selection_watch/selection_watch.so" symbols)
set(expected ${entry_points} selection_watch_binds selection_watch_state)
list(SORT expected)
if(NOT symbols STREQUAL expected)
    message(FATAL_ERROR "plugin_kit_build: the sample selection_watch exports ${symbols}, not ${expected}")
endif()
foreach(target missing_c missing_framework)
    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${author}/build" --target ${target}
        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(status EQUAL 0 OR NOT out MATCHES "helper_nobody_defines")
        message(FATAL_ERROR "plugin_kit_build: ${target}, which calls a function nothing defines, was built:\n${out}")
    endif()
endforeach()

file(MAKE_DIRECTORY "${SCRATCH}/plain")
run("${CC}" -std=c11 -Wall -Wextra -Werror -pedantic -shared -fPIC -fvisibility=hidden "-I${kit}/include"
    "${kit}/${doc}/examples/hello_c/hello.c" -o "${SCRATCH}/plain/hello_c.so" -ldl -Wl,--no-undefined)
# A framework plug-in by the guide's one compiler command, with the kit's version
# script: its dynamic symbol table holds the framework's entry points and nothing else
# (no template of the standard library it instantiated).
run("${CXX}" -std=c++20 -O2 -Wall -Wextra -Werror -shared -fPIC -fvisibility=hidden -fvisibility-inlines-hidden
    "-I${kit}/include" "${kit}/${doc}/examples/selection_watch/Plugin.cpp" -o "${SCRATCH}/plain/selection_watch.so"
    "-L${kit}/lib" -ltessaline_plugin_framework -ldl -pthread "-Wl,--version-script=${kit}/${doc}/plugin_exports.map"
    -Wl,--no-undefined)
defined_symbols("${SCRATCH}/plain/selection_watch.so" symbols)
if(NOT symbols STREQUAL entry_points)
    message(FATAL_ERROR "plugin_kit_build: the plain framework module exports ${symbols}, not ${entry_points}")
endif()

# The kit's pkg-config files, for builds without CMake, name the moved kit: hello_c by
# the headers' flags, selection_watch by the framework's and the version script the
# file names, which leaves the entry points alone exported.
find_program(pkg_config_program NAMES pkg-config)
if(pkg_config_program)
    set(ENV{PKG_CONFIG_PATH} "${kit}/lib/pkgconfig")
    function(pkg_config result)
        execute_process(COMMAND "${pkg_config_program}" ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
            ERROR_VARIABLE out OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "plugin_kit_build: pkg-config ${ARGN}\n${out}")
        endif()
        separate_arguments(out UNIX_COMMAND "${out}")
        set(${result} "${out}" PARENT_SCOPE)
    endfunction()
    pkg_config(headers_flags --cflags --libs tessaline_plugin_headers)
    pkg_config(framework_flags --cflags --libs tessaline_plugin)
    pkg_config(exports_map --variable=exports_map tessaline_plugin)
    pkg_config(version --modversion tessaline_plugin)
    if(NOT EXISTS "${exports_map}" OR NOT headers_flags MATCHES "^-I${kit}/")
        message(FATAL_ERROR "plugin_kit_build: the pkg-config files name ${headers_flags} and ${exports_map}")
    endif()
    file(STRINGS "${kit}/include/tessaline/plugin_entry.h" api_lines REGEX "^#define TESSALINE_API_M(AJ|IN)OR ")
    string(REGEX REPLACE ".*TESSALINE_API_MAJOR ([0-9]+).*TESSALINE_API_MINOR ([0-9]+).*" "\\1.\\2" api "${api_lines}")
    if(NOT version STREQUAL api)
        message(FATAL_ERROR "plugin_kit_build: pkg-config's version ${version} is not the interface's ${api}")
    endif()
    file(MAKE_DIRECTORY "${SCRATCH}/pkg")
    run("${CC}" -std=c11 -Wall -Wextra -Werror -pedantic -shared -fPIC -fvisibility=hidden
        "${kit}/${doc}/examples/hello_c/hello.c" -o "${SCRATCH}/pkg/hello_c.so" ${headers_flags} -Wl,--no-undefined)
    run("${CXX}" -std=c++20 -O2 -Wall -Wextra -Werror -shared -fPIC -fvisibility=hidden -fvisibility-inlines-hidden
        "${kit}/${doc}/examples/selection_watch/Plugin.cpp" -o "${SCRATCH}/pkg/selection_watch.so" ${framework_flags}
        "-Wl,--version-script=${exports_map}" -Wl,--no-undefined)
    defined_symbols("${SCRATCH}/pkg/selection_watch.so" symbols)
    if(NOT symbols STREQUAL entry_points)
        message(FATAL_ERROR "plugin_kit_build: the module built by pkg-config's flags exports ${symbols}")
    endif()
endif()
