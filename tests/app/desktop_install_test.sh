#!/bin/sh
# Installs the build into a prefix of its own and reads the result as a desktop does: the launcher
# runs the program beside its language files, the desktop entry is valid and names the launcher,
# and xdg-mime gives the entry for ".ifc" and ".ifczip" files and for "tessaline:" links.
# desktop_install_test.sh BUILD_DIR WORK_DIR
set -eu
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work/home" "$work/config" "$work/data-home"
# A prefix with a space, as a desktop entry must be able to name.
prefix="$work/pre fix"
fail() {
    echo "desktop_install_test: $*" >&2
    exit 1
}
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
    cat "$work/install.log" >&2
    fail "cmake --install failed"
}

launcher="$prefix/bin/tessaline"
[ -L "$launcher" ] || fail "no launcher link $launcher"
program=$(readlink -f "$launcher")
[ -x "$program" ] || fail "the launcher leads to no program: $program"
folder=$(dirname "$program")
for language in English Polski; do
    [ -f "$folder/lang/$language.lang" ] || fail "no $language.lang beside $program"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/tessaline.svg" ] || fail "no icon"

entry="$prefix/share/applications/tessaline.desktop"
[ -f "$entry" ] || fail "no desktop entry"
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
grep -qxF "Exec=\"$launcher\" %u" "$entry" || fail "the entry does not start $launcher: $(grep '^Exec=' "$entry")"
grep -qx "Icon=tessaline" "$entry" || fail "the entry names no icon"
for type in application/x-ifc application/x-ifczip x-scheme-handler/tessaline; do
    grep '^MimeType=' "$entry" | tr '=;' '\n\n' | grep -qx "$type" || fail "the entry lacks $type"
done

# The prefix's databases, as the install wrote them, and nothing of the user's.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data-home"
# xdg-mime splits XDG_DATA_DIRS at spaces too: it reads the prefix through a link without one.
ln -s "$prefix" "$work/prefix-link"
export XDG_DATA_DIRS="$work/prefix-link/share:/usr/share"
unset XDG_CURRENT_DESKTOP KDE_SESSION_VERSION GNOME_DESKTOP_SESSION_ID DESKTOP_SESSION 2>/dev/null || true
grep -q "application/x-ifc:\*.ifc" "$prefix/share/mime/globs2" || fail "the MIME database knows no *.ifc"
grep -q "application/x-ifczip:\*.ifczip" "$prefix/share/mime/globs2" || fail "the MIME database knows no *.ifczip"
for type in application/x-ifc application/x-ifczip x-scheme-handler/tessaline; do
    found=$(xdg-mime query default "$type")
    [ "$found" = tessaline.desktop ] || fail "xdg-mime query default $type gives '$found'"
done
printf 'ISO-10303-21;\nHEADER;\n' >"$work/house.IFC"
found=$(xdg-mime query filetype "$work/house.IFC")
[ "$found" = application/x-ifc ] || fail "xdg-mime query filetype of an .IFC file gives '$found'"
echo "desktop_install_test: ok"
