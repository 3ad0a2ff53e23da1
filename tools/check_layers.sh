#!/usr/bin/env bash
# Fails when a source includes a header of a floor above its own (the order at the top of
# src/CMakeLists.txt) where that is easy to get wrong: the platform layer includes nothing
# of ours above it, and the shell's library (src/app) no header of the plug-in host; only
# the program's own wiring, built into the programs and not into the library, joins them.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# folder | the folders above it whose headers it must not include | files exempt
rules=(
    "src/platform|core step geometry model trees render project controls app services plugins crash64|"
    "src/app|plugins|src/app/Tessaline.cpp src/app/program_parts.h src/app/program_parts.cpp"
)

status=0
for rule in "${rules[@]}"; do
    IFS='|' read -r folder above exempt <<<"$rule"
    pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($(tr ' ' '|' <<<"$above"))/"
    while IFS= read -r hit; do
        file=${hit%%:*}
        [[ " $exempt " == *" $file "* ]] && continue
        echo "check_layers: $hit (a header above $folder)" >&2
        status=1
    done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.c' "$pattern" "$folder" || true)
done
exit $status
