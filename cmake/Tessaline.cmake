# Shared target settings: every library, program and test of the repository goes
# through these functions so that flags live in one place.

get_filename_component(TESSALINE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# The unity build (the ci preset) compiles the sources of every target in batches of eight, which
# spares the compiler most of the headers and inline code the files share. The launcher splits a
# batch whose files clash (the same file-local name in two files) into parts, see unity_compile.sh.
if(TESSALINE_UNITY)
    set(CMAKE_UNITY_BUILD ON)
    set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
    foreach(lang C CXX)
        set(CMAKE_${lang}_COMPILER_LAUNCHER bash "${TESSALINE_ROOT}/cmake/unity_compile.sh" ${CMAKE_${lang}_COMPILER_LAUNCHER})
    endforeach()
endif()

# The sanitizer builds link with lld where it is installed: their programs are large (a test
# program near 300 MB) and lld links them in a third of the time GNU ld takes.
# Their static libraries are thin (they name the objects instead of holding copies): the objects
# of one sanitizer build fill several GB already.
if(TESSALINE_SANITIZE)
    find_program(TESSALINE_LLD NAMES ld.lld)
    if(TESSALINE_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
    foreach(lang C CXX)
        set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
        set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
    endforeach()
endif()

# The other builds put each function in a section of its own and link with lld where it is
# installed, the functions a model's load runs first and together (cmake/link_order.txt, made by
# tools/make_link_order.py): left where the compiler put them, they lay spread over all of
# load_model's 2.5 MiB of code, the kernel maps 64 KiB of a cached program around every page a
# fault asks for, and the whole code was resident after a load (1.2 of SampleHouse4's file at
# its highest point). The sanitizer and fuzzing builds keep their own layout.
option(TESSALINE_LINK_ORDER "Lay out the functions a load runs together at the link (lld)" ON)
if(TESSALINE_LINK_ORDER AND NOT TESSALINE_SANITIZE AND NOT TESSALINE_TSAN AND NOT TESSALINE_FUZZ
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    find_program(TESSALINE_LLD NAMES ld.lld)
    if(TESSALINE_LLD)
        add_compile_options(-ffunction-sections)
        # A name the program no longer has is passed over: a list made before a change still serves.
        # The programs link again when the list changes (tessaline_target_options).
        set(TESSALINE_LINK_ORDER_FILE "${TESSALINE_ROOT}/cmake/link_order.txt")
        add_link_options(-fuse-ld=lld "LINKER:--symbol-ordering-file=${TESSALINE_LINK_ORDER_FILE}"
                         "LINKER:--no-warn-symbol-ordering")
    endif()
endif()

# Warnings every C++ target of the repository gets beside -Wall -Wextra: an overriding member
# without `override` (a signature that drifts from its base's then hides it instead of failing
# to compile). Qt's Q_OBJECT turns them off for what it declares.
set(TESSALINE_CXX_WARNINGS -Wsuggest-override)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    list(APPEND TESSALINE_CXX_WARNINGS -Winconsistent-missing-override)
endif()

function(tessaline_target_options target)
    if(TESSALINE_LINK_ORDER_FILE)
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${TESSALINE_LINK_ORDER_FILE}")
    endif()
    target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off
        $<$<COMPILE_LANGUAGE:CXX>:${TESSALINE_CXX_WARNINGS}>)
    if(TESSALINE_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # In a batch every source but the first looks like a header to g++, which then warns of
        # classes that hold a type of the file's anonymous namespace; the other builds keep it.
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
    if(TESSALINE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(TESSALINE_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                 -fno-sanitize-recover=undefined)
        target_link_options(${target} PRIVATE -fsanitize=address,undefined)
    endif()
    if(TESSALINE_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        # libFuzzer is steered by the coverage of the code under test: the libraries get the
        # same edge and comparison counters as the harness (the runtime joins only at the
        # libFuzzer link).
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
    if(TESSALINE_TSAN)
        target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=thread)
    endif()
endfunction()

# tessaline_library(<name> SOURCES ... [PCH header...])
# One static library per folder under src/, named after the folder.
function(tessaline_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PCH" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    tessaline_target_options(${name})
    target_include_directories(${name} PUBLIC "${TESSALINE_ROOT}/src")
    if(ARG_PCH)
        target_precompile_headers(${name} PRIVATE ${ARG_PCH})
    endif()
endfunction()

# The test programs run as several CTest entries side by side, each with a share of the program's
# top-level suites (cmake/run_test_part.sh deals them out): the first keeps the subsystem's name,
# the others are <subsystem>_part2 and on, with the same labels and properties. The long programs
# get more parts; a program not named here has TESSALINE_TEST_PARTS_DEFAULT.
set(TESSALINE_TEST_PARTS_DEFAULT 2)
set(TESSALINE_TEST_PARTS_trees 6)
set(TESSALINE_TEST_PARTS_app 4)
set(TESSALINE_TEST_PARTS_render 3)
set(TESSALINE_TEST_PARTS_model 3)

# tessaline_test(<subsystem> SOURCES ... LIBS ... [LABELS ...] [PARTS n])
# One Boost.Test executable per subsystem, labelled with the subsystem's name.
find_package(Boost 1.74 REQUIRED COMPONENTS unit_test_framework)
# The compiler settings of the test programs.
# The shared sample models; a working tree that does not sit beside them names them here.
set(TESSALINE_SAMPLES_DIR "${TESSALINE_ROOT}/../shared/ifc-samples" CACHE PATH "The shared sample models")

function(_tessaline_test_options target)
    tessaline_target_options(${target})
    target_link_libraries(${target} PRIVATE Boost::unit_test_framework)
    # g++ 12 at -O2 reports false -Warray-bounds and -Wstringop-overflow/-overread inside libstdc++'s string
    # concatenation (the tests build paths with it); the library code stays checked.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
        # Under ThreadSanitizer it also takes Boost.Test's copy of a test unit's precondition
        # (boost::function) for a read of uninitialised bytes.
        if(TESSALINE_TSAN)
            target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
        endif()
    endif()
    target_compile_definitions(${target} PRIVATE BOOST_TEST_DYN_LINK
        TESSALINE_SOURCE_DIR="${TESSALINE_ROOT}"
        TESSALINE_SAMPLES_DIR="${TESSALINE_SAMPLES_DIR}")
    # The shared precompiled header must be made and used with one code model; the Qt programs
    # get -fPIC from Qt, so all get it.
    target_compile_options(${target} PRIVATE -fPIC)
endfunction()

# tessaline_boost_precondition_sources(<target> <source>...)
# g++ 12 at -O2 reports a false -Wmaybe-uninitialized or -Wuninitialized inside boost::function
# (function_template.hpp) where a suite's `*boost::unit_test::precondition(...)` decorator copies
# its predicate: the copy takes the whole small-object buffer, of which the empty predicate object
# sets nothing. Exactly these two warnings are left out, for exactly the sources named (those that
# g++ warns of). The unity build, a debug one where g++ does not look that deep, keeps them in its
# batches (a source with options of its own is compiled alone).
function(tessaline_boost_precondition_sources target)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13 AND NOT TESSALINE_UNITY)
        set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES
            COMPILE_OPTIONS "-Wno-maybe-uninitialized;-Wno-uninitialized")
    endif()
endfunction()

function(tessaline_test subsystem)
    cmake_parse_arguments(ARG "" "PARTS" "SOURCES;LIBS;LABELS" ${ARGN})
    set(target test_${subsystem})
    add_executable(${target} ${ARG_SOURCES})
    _tessaline_test_options(${target})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    # One precompiled Boost.Test header for all test programs (each of its copies would take
    # seconds to make and 140 MB of disk), made with the first of them.
    if(NOT TARGET tessaline_test_pch)
        add_library(tessaline_test_pch OBJECT "${TESSALINE_ROOT}/tests/test_pch.cpp")
        _tessaline_test_options(tessaline_test_pch)
        target_precompile_headers(tessaline_test_pch PRIVATE <boost/test/unit_test.hpp>
            <boost/test/data/test_case.hpp>)
    endif()
    target_precompile_headers(${target} REUSE_FROM tessaline_test_pch)
    # The file that defines BOOST_TEST_MODULE must see it before the Boost header.
    foreach(src IN LISTS ARG_SOURCES)
        if(src MATCHES "main_test\\.cpp$")
            set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON
                SKIP_UNITY_BUILD_INCLUSION ON)
        elseif(src MATCHES "qt_test_main\\.cpp$")
            # The Qt test programs share one main; each names its own module.
            set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON
                SKIP_UNITY_BUILD_INCLUSION ON COMPILE_DEFINITIONS TESSALINE_TEST_MODULE=${subsystem})
        endif()
    endforeach()
    set(parts ${ARG_PARTS})
    if(NOT parts)
        set(parts ${TESSALINE_TEST_PARTS_DEFAULT})
        if(DEFINED TESSALINE_TEST_PARTS_${subsystem})
            set(parts ${TESSALINE_TEST_PARTS_${subsystem}})
        endif()
    endif()
    add_test(NAME ${subsystem} COMMAND sh "${TESSALINE_ROOT}/cmake/run_test_part.sh" 1 ${parts}
        $<TARGET_FILE:${target}> --log_level=test_suite --report_level=short)
    # A fresh build folder has no record of how long each test took: the parts of the programs with
    # the most parts start first, then the window tests, then the rest.
    math(EXPR cost "10 * ${parts}")
    set_tests_properties(${subsystem} PROPERTIES LABELS "${subsystem};${ARG_LABELS}" TIMEOUT 600 COST ${cost}
        ENVIRONMENT "XDG_CONFIG_HOME=${CMAKE_CURRENT_BINARY_DIR}/xdg/${subsystem}/config;XDG_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/xdg/${subsystem}/data"
        # Run from a desktop's terminal, the programs would find its display and open windows and GL
        # contexts there; they run headless as in CI, and the window tests have X servers of their own.
        ENVIRONMENT_MODIFICATION "DISPLAY=unset:;WAYLAND_DISPLAY=unset:")
    if(parts GREATER 1)
        # The other parts are made once the folder's CMakeLists.txt has set all it sets on the
        # first one.
        cmake_language(EVAL CODE "cmake_language(DEFER CALL _tessaline_test_parts ${subsystem} ${target} ${parts})")
    endif()
endfunction()

# The parts 2 to <parts> of a test program, each with the first part's properties and folders of
# its own for settings.
function(_tessaline_test_parts subsystem target parts)
    set(copied LABELS ENVIRONMENT ENVIRONMENT_MODIFICATION TIMEOUT RUN_SERIAL RESOURCE_LOCK RESOURCE_GROUPS
        PROCESSORS COST DEPENDS FIXTURES_REQUIRED WORKING_DIRECTORY SKIP_RETURN_CODE WILL_FAIL DISABLED
        REQUIRED_FILES PASS_REGULAR_EXPRESSION FAIL_REGULAR_EXPRESSION)
    foreach(part RANGE 2 ${parts})
        set(name ${subsystem}_part${part})
        add_test(NAME ${name} COMMAND sh "${TESSALINE_ROOT}/cmake/run_test_part.sh" ${part} ${parts}
            $<TARGET_FILE:${target}> --log_level=test_suite --report_level=short)
        foreach(property IN LISTS copied)
            get_test_property(${subsystem} ${property} value)
            if(NOT value STREQUAL "NOTFOUND")
                if(property STREQUAL "ENVIRONMENT")
                    string(REPLACE "${CMAKE_CURRENT_BINARY_DIR}/xdg/${subsystem}/"
                        "${CMAKE_CURRENT_BINARY_DIR}/xdg/${name}/" value "${value}")
                endif()
                set_property(TEST ${name} PROPERTY ${property} "${value}")
            endif()
        endforeach()
    endforeach()
endfunction()

# tessaline_fuzzer(<name> SOURCE <file> CORPUS <dir or file>... LIBS ... [DICT <file>] [MAX_LEN <bytes>])
# A fuzz target defines LLVMFuzzerTestOneInput. With g++ it is linked to a small
# driver that feeds every file of the seed corpus once and runs as a normal test;
# with clang and TESSALINE_FUZZ it becomes a real libFuzzer binary as well, with a
# target run_libfuzzer_<name> (built only when named) that fuzzes a copy of the seeds
# (build/fuzz/fuzz_corpus/<name>, grown there run after run) with the dictionary and
# longest input given here, on TESSALINE_FUZZ_JOBS forked workers for
# TESSALINE_FUZZ_SECONDS (a hang: 10 s, the model load's watchdog as well; memory: 2 GiB);
# what it finds goes into build/fuzz/fuzz_findings/<name>/.
# A dictionary is checked by a test of the fuzz build: libFuzzer reads it whole.
set(TESSALINE_FUZZ_SECONDS 300 CACHE STRING "How long run_libfuzzer_<name> fuzzes")
set(TESSALINE_FUZZ_JOBS 3 CACHE STRING "How many forked workers run_libfuzzer_<name> starts")
function(tessaline_fuzzer name)
    cmake_parse_arguments(ARG "" "SOURCE;LABEL;DICT;MAX_LEN" "LIBS;CORPUS" ${ARGN})
    add_executable(fuzz_${name} ${ARG_SOURCE} "${TESSALINE_ROOT}/tests/fuzz_driver.cpp")
    tessaline_target_options(fuzz_${name})
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
    add_test(NAME fuzz_${name} COMMAND sh "${TESSALINE_ROOT}/cmake/run_test_part.sh" 1 1 $<TARGET_FILE:fuzz_${name}>
        ${ARG_CORPUS})
    set_tests_properties(fuzz_${name} PROPERTIES LABELS "fuzz;${ARG_LABEL}" TIMEOUT 300)
    if(TESSALINE_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_executable(libfuzzer_${name} ${ARG_SOURCE})
        target_compile_options(libfuzzer_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_options(libfuzzer_${name} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_libraries(libfuzzer_${name} PRIVATE ${ARG_LIBS})
        set(corpus "${CMAKE_BINARY_DIR}/fuzz_corpus/${name}")
        set(findings "${CMAKE_BINARY_DIR}/fuzz_findings/${name}")
        set(copies)
        foreach(seed IN LISTS ARG_CORPUS)
            if(IS_DIRECTORY "${seed}")
                list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_directory "${seed}" "${corpus}")
            else()
                list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy "${seed}" "${corpus}")
            endif()
        endforeach()
        set(options -timeout=10 -rss_limit_mb=2048 -max_total_time=${TESSALINE_FUZZ_SECONDS}
            -fork=${TESSALINE_FUZZ_JOBS} -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1
            -print_final_stats=1 "-artifact_prefix=${findings}/")
        if(ARG_DICT)
            list(APPEND options "-dict=${ARG_DICT}")
            add_test(NAME libfuzzer_${name}_dictionary COMMAND libfuzzer_${name} "-dict=${ARG_DICT}" -runs=0)
            # libFuzzer names a line it cannot read and goes on without the dictionary.
            set_tests_properties(libfuzzer_${name}_dictionary PROPERTIES LABELS "fuzz;${ARG_LABEL}"
                PASS_REGULAR_EXPRESSION "Dictionary: [0-9]+ entries" FAIL_REGULAR_EXPRESSION "ParseDictionaryFile")
        endif()
        if(ARG_MAX_LEN)
            list(APPEND options -max_len=${ARG_MAX_LEN})
        endif()
        add_custom_target(run_libfuzzer_${name}
            COMMAND ${CMAKE_COMMAND} -E make_directory "${corpus}" "${findings}"
            ${copies}
            COMMAND ${CMAKE_COMMAND} -E env TESSALINE_FUZZ_INPUT_SECONDS=10
                    $<TARGET_FILE:libfuzzer_${name}> ${options} "${corpus}"
            USES_TERMINAL VERBATIM)
        add_dependencies(run_libfuzzer_${name} libfuzzer_${name})
    endif()
endfunction()

# tessaline_gui_test(<name> COMMAND <command> [args...] [LABELS ...])
# A test that needs a display: it runs on the xcb platform under an Xvfb of its own,
# started before it and ended after it, with software GL and a private 0700 runtime
# folder. Labelled gui.
function(tessaline_gui_test name)
    cmake_parse_arguments(ARG "" "" "COMMAND;LABELS" ${ARGN})
    # Every test starts an X server of its own (see with_xvfb.sh).
    set(xvfb_dir "${CMAKE_BINARY_DIR}/xvfb")
    add_test(NAME ${name} COMMAND sh "${TESSALINE_ROOT}/cmake/with_xvfb.sh" "${xvfb_dir}" ${ARG_COMMAND})
    set_tests_properties(${name} PROPERTIES LABELS "gui;${ARG_LABELS}" TIMEOUT 300 COST 15
        ENVIRONMENT "QT_QPA_PLATFORM=xcb;LIBGL_ALWAYS_SOFTWARE=1;LSAN_OPTIONS=suppressions=${TESSALINE_ROOT}/cmake/lsan_gui.supp")
endfunction()

# tessaline_plugin_host(<target>)
# A program that loads plug-ins: it exports the plug-in API to them under plain
# names, exactly the functions listed in the generated version script (no other
# symbol of the program is exported), which the plug-in framework binds with dlsym.
function(tessaline_plugin_host target)
    set(map "${TESSALINE_ROOT}/src/plugins/generated/plugin_api.map")
    # Names every export undefined before the libraries are read, so that an export
    # no other code calls is still linked from its library.
    set(undefined "${TESSALINE_ROOT}/src/plugins/generated/plugin_api_undefined.ld")
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map}" "${undefined}")
    target_link_options(${target} PRIVATE "LINKER:--version-script=${map}" "${undefined}")
endfunction()

# tessaline_crash_program(<target>)
# A program whose crash reports name their functions: the crash capture's hooks
# (every throw recorded, a signal stack for every thread) are linked in, and after
# each link the symbol table is written beside the program ("<program>.kvmpf").
function(tessaline_crash_program target)
    target_sources(${target} PRIVATE "${TESSALINE_ROOT}/src/crash64/kv_program_hooks.cpp")
    target_link_options(${target} PRIVATE "LINKER:-Map=$<TARGET_FILE:${target}>.map")
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND Python3::Interpreter "${TESSALINE_ROOT}/tools/make_symbol_table.py" "$<TARGET_FILE:${target}>"
                "$<TARGET_FILE:${target}>.kvmpf" --map "$<TARGET_FILE:${target}>.map"
        COMMAND ${CMAKE_COMMAND} -E remove "$<TARGET_FILE:${target}>.map"
        VERBATIM)
endfunction()
