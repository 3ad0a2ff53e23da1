# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DSCRATCH=... -DGENERATOR=... -DCC=... -DCXX=... [-DLAUNCHER=...]
#       -P plugin_kit_build.cmake
# Installs the plug-in kit of the build folder BUILD_DIR into SCRATCH/prefix and
# compiles each installed header on its own, as the first include of a file (the C
# headers as C99 and C11, every header as C++17 and C++20, warnings as errors); then
# configures and builds the sample selection_watch from SOURCE_DIR/plugin_framework/examples,
# outside the program's tree, with the examples' own CMakeLists.txt and nothing of
# the tree but the installed kit. The module ends up as SCRATCH/build/selection_watch/selection_watch.so.
foreach(name BUILD_DIR SOURCE_DIR SCRATCH GENERATOR CC CXX)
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
foreach(needed include/tessaline/plugin_entry.h include/tessaline/Plugin_base.h)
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

set(launcher "")
if(LAUNCHER)
    set(launcher "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}")
endif()
run("${CMAKE_COMMAND}" -S "${SOURCE_DIR}/plugin_framework/examples" -B "${SCRATCH}/build" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${SCRATCH}/prefix" "-DCMAKE_CXX_COMPILER=${CXX}" -DCMAKE_BUILD_TYPE=Release
    -DTESSALINE_EXAMPLES=selection_watch ${launcher})
run("${CMAKE_COMMAND}" --build "${SCRATCH}/build")
if(NOT EXISTS "${SCRATCH}/build/selection_watch/selection_watch.so")
    message(FATAL_ERROR "plugin_kit_build: no selection_watch.so was built")
endif()
