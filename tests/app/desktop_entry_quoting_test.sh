#!/bin/sh
# The desktop entry names the launcher as freedesktop.org's desktop entry format reads it, whatever
# the prefix holds: the install step is run alone into a staging folder (DESTDIR) for prefixes
# with a space and with the characters Exec= must escape; each entry must be valid and its
# Exec= and TryExec= lines exactly as that format writes the path.
# desktop_entry_quoting_test.sh SOURCE_DIR WORK_DIR
set -eu
source=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "desktop_entry_quoting_test: $*" >&2
    exit 1
}
# Each row: the prefix, then the Exec= and TryExec= lines expected.
check() {
    prefix=$1
    exec_line=$2
    try_line=$3
    stage="$work/stage"
    rm -rf "$stage"
    DESTDIR="$stage" cmake -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DTESSALINE_DESKTOP_ENTRY="$source/src/app/desktop/tessaline.desktop.in" \
        -DTESSALINE_BINDIR=bin -DTESSALINE_DATADIR=share -DTESSALINE_PROGRAM_DIR=lib/tessaline \
        -P "$source/cmake/install_desktop.cmake" >"$work/install.log" 2>&1 || {
        cat "$work/install.log" >&2
        fail "the install step failed for '$prefix'"
    }
    entry="$stage$prefix/share/applications/tessaline.desktop"
    [ -f "$entry" ] || fail "no desktop entry for '$prefix'"
    desktop-file-validate "$entry" || fail "the entry for '$prefix' is not valid"
    found=$(grep '^Exec=' "$entry")
    [ "$found" = "$exec_line" ] || fail "prefix '$prefix': $found, not $exec_line"
    found=$(grep '^TryExec=' "$entry")
    [ "$found" = "$try_line" ] || fail "prefix '$prefix': $found, not $try_line"
}
check "/opt/tessaline" 'Exec="/opt/tessaline/bin/tessaline" %u' 'TryExec=/opt/tessaline/bin/tessaline'
check "/opt/pre fix" 'Exec="/opt/pre fix/bin/tessaline" %u' 'TryExec=/opt/pre fix/bin/tessaline'
check '/opt/a$b`c"d' 'Exec="/opt/a\\$b\\`c\\"d/bin/tessaline" %u' 'TryExec=/opt/a$b`c"d/bin/tessaline'
check '/opt/50% off' 'Exec="/opt/50%% off/bin/tessaline" %u' 'TryExec=/opt/50% off/bin/tessaline'
echo "desktop_entry_quoting_test: ok"
