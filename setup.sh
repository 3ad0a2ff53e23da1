#!/usr/bin/env bash
# Sets up a Debian 12 machine for Tessaline and builds it.
#   ./setup.sh            install what is missing, build the optimised program into build/
#   ./setup.sh ci         same, then the sanitizer build of everything with its tests into build/ci
#   ./setup.sh dev        the debug build with sanitizers into build/dev
# Runs as root (or with sudo available); safe to run again, quick when nothing changed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
preset="${1:-release}"

want=()
while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        want+=("$pkg")
    fi
done < tools/debian-packages.txt

if ((${#want[@]})); then
    echo "setup: installing ${want[*]}"
    sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${want[@]}"
fi

# A clean clone in another folder still hits the cache with these.
export CCACHE_BASEDIR=/
export CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

jobs=$(nproc)
case "$preset" in
    release|dev|ci) ;;
    *) echo "setup: unknown preset '$preset' (release, dev or ci)" >&2; exit 2 ;;
esac

if [[ "$preset" == ci ]]; then
    tools/check_generated.sh
fi

start=$(date +%s)
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
echo "setup: $preset build ready in $(( $(date +%s) - start )) s"

# The optimised build ends by starting the program on the bundled sample model.
if [[ "$preset" == release ]]; then
    sample=samples/small_building.ifc
    if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
        echo "setup: starting build/Tessaline $sample"
        exec build/Tessaline "$sample"
    fi
    echo "setup: Tessaline is a desktop program and needs a display; this session has none (DISPLAY is not set)."
    echo "setup: to run it on a virtual X server instead:"
    echo "    Xvfb :99 -screen 0 1600x1000x24 & DISPLAY=:99 build/Tessaline $sample"
fi
