#!/bin/sh
# Runs a command on the display the Xvfb fixture started: with_xvfb.sh DIR command...
# The command's own exit code is the result.
set -eu
dir=$1
shift
if [ ! -s "$dir/display" ]; then
    echo "with_xvfb.sh: no X server in $dir (the xvfb fixture did not run)" >&2
    exit 1
fi
DISPLAY=":$(tr -d '\n' <"$dir/display")"
XDG_RUNTIME_DIR="$dir/runtime"
export DISPLAY XDG_RUNTIME_DIR
exec "$@"
