#!/bin/sh
# Installs the build into a scratch prefix, starts the installed program in English on the X
# server of the test, and reads what its window shows through the plug-in install_probe: the
# ribbon's tab captions and the panel tabs must be the English texts, not their keys, and the
# files the program reads beside itself must be there. The scratch folder goes afterwards.
# installed_program_test.sh CMAKE BUILD_DIR SCRATCH PROGRAM_SUBDIR PROBE_MODULE
set -eu
cmake=$1
build=$2
scratch=$3
subdir=$4
probe=$5
fail() {
    echo "installed_program_test: $*" >&2
    exit 1
}
rm -rf "$scratch"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/config" "$scratch/data"
"$cmake" --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 || {
    cat "$scratch/install.log" >&2
    fail "cmake --install failed"
}
folder="$scratch/prefix/$subdir"
plugins_folder_installed=yes
[ -d "$folder/plugins" ] || plugins_folder_installed=no
mkdir -p "$folder/plugins"
cp "$probe" "$folder/plugins/install_probe.so"

XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" TESSALINE_PROBE_OUT="$scratch/probe.txt" \
    timeout 120 "$folder/Tessaline" -lang English -ignore_GPU </dev/null >"$scratch/program.log" 2>&1 || true
[ -s "$scratch/probe.txt" ] || {
    cat "$scratch/program.log" >&2
    fail "the installed program did not show its window to the probe"
}
cat "$scratch/probe.txt"
for line in "tab_view=View" "tab_objects=Objects" "tab_measure=Measure" "panel_tab=Properties"; do
    grep -qxF "$line" "$scratch/probe.txt" || fail "the window does not show \"$line\""
done
for file in Tessaline Tessaline_x64 Tessaline.kvmpf Tessaline_x64.kvmpf \
    lang/English.lang lang/English.ribbon lang/English.services \
    lang/Polski.lang lang/Polski.ribbon lang/Polski.services; do
    [ -e "$folder/$file" ] || fail "not installed: $subdir/$file"
done
[ "$plugins_folder_installed" = yes ] || fail "no plug-ins folder beside the program"
