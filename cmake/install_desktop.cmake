# Run by `cmake --install` after the files: the launcher link in bin, the desktop entry naming it,
# and, for an install without DESTDIR, the desktop's caches of the prefix (MIME types and the
# applications that open them), where the tools for them are at hand.
set(prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(launcher "${CMAKE_INSTALL_PREFIX}/${TESSALINE_BINDIR}/tessaline")
file(MAKE_DIRECTORY "${prefix}/${TESSALINE_BINDIR}")
file(RELATIVE_PATH target "${CMAKE_INSTALL_PREFIX}/${TESSALINE_BINDIR}"
     "${CMAKE_INSTALL_PREFIX}/${TESSALINE_PROGRAM_DIR}/Tessaline")
file(REMOVE "${prefix}/${TESSALINE_BINDIR}/tessaline")
file(CREATE_LINK "${target}" "${prefix}/${TESSALINE_BINDIR}/tessaline" SYMBOLIC)
message(STATUS "Installing: ${prefix}/${TESSALINE_BINDIR}/tessaline -> ${target}")

# The launcher's path as freedesktop.org's desktop entry format reads it. A string value (TryExec) writes
# a backslash as two. An argument of Exec is quoted, with '"', '`', '$' and '\' escaped by a
# backslash before the string rule doubles every backslash, and '%' written as "%%" (field codes).
# A line break cannot be written at all.
if(launcher MATCHES "[\r\n]")
    message(FATAL_ERROR "A desktop entry cannot name a launcher whose path holds a line break: ${launcher}")
endif()
string(REPLACE "\\" "\\\\" launcher_string "${launcher}")
set(argument "${launcher}")
string(REPLACE "\\" "\\\\" argument "${argument}")
string(REPLACE "\"" "\\\"" argument "${argument}")
string(REPLACE "`" "\\`" argument "${argument}")
string(REPLACE "$" "\\$" argument "${argument}")
string(REPLACE "\\" "\\\\" argument "${argument}")
string(REPLACE "%" "%%" argument "${argument}")

file(READ "${TESSALINE_DESKTOP_ENTRY}" entry)
string(REPLACE "@TESSALINE_LAUNCHER_EXEC@" "\"${argument}\"" entry "${entry}")
string(REPLACE "@TESSALINE_LAUNCHER@" "${launcher_string}" entry "${entry}")
set(applications "${prefix}/${TESSALINE_DATADIR}/applications")
file(MAKE_DIRECTORY "${applications}")
file(WRITE "${applications}/tessaline.desktop" "${entry}")
message(STATUS "Installing: ${applications}/tessaline.desktop")

if("$ENV{DESTDIR}" STREQUAL "")
    find_program(update_mime update-mime-database)
    find_program(update_desktop update-desktop-database)
    if(update_mime)
        execute_process(COMMAND "${update_mime}" "${prefix}/${TESSALINE_DATADIR}/mime")
    endif()
    if(update_desktop)
        execute_process(COMMAND "${update_desktop}" "${applications}")
    endif()
endif()
