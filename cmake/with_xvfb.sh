#!/bin/sh
# Runs a command on an X server of its own: with_xvfb.sh DIR command...
# Each test gets its own Xvfb (display picked by the server, -displayfd), so tests that run side by
# side never share a pointer, a keyboard focus or a stacking order. DIR holds the servers' folders.
# The command's own exit code is the result. LeakSanitizer's own tracer now and then dies while it
# stops a process that has many threads (Mesa's, Qt's) at exit, "LeakSanitizer has encountered a fatal
# error", which says nothing of the test: such a run is run once more. A leak report is no such error.
set -eu
dir=$1
shift
mkdir -p "$dir"
own=$(mktemp -d "$dir/server.XXXXXX")
mkdir -p "$own/runtime"
chmod 700 "$own/runtime"
# No output of Xvfb may stay attached to this script's pipes, or CTest would wait for the server.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$own/display" </dev/null >"$own/xvfb.log" 2>&1 &
pid=$!
stop_server() {
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -rf "$own"
}
trap stop_server EXIT
trap 'exit 143' TERM INT
tries=0
while [ ! -s "$own/display" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ] || ! kill -0 "$pid" 2>/dev/null; then
        echo "with_xvfb.sh: Xvfb did not start:" >&2
        cat "$own/xvfb.log" >&2
        exit 1
    fi
    sleep 0.05
done
DISPLAY=":$(tr -d '\n' <"$own/display")"
XDG_RUNTIME_DIR="$own/runtime"
export DISPLAY XDG_RUNTIME_DIR
run_once() {
    set +e
    "$@" 2>"$own/stderr"
    rc=$?
    set -e
    cat "$own/stderr" >&2
}
run_once "$@"
if [ $rc -ne 0 ] && grep -q "LeakSanitizer has encountered a fatal error" "$own/stderr" &&
    ! grep -q "ERROR: LeakSanitizer: detected memory leaks" "$own/stderr"; then
    echo "with_xvfb.sh: the leak checker's tracer failed; running the test once more" >&2
    run_once "$@"
fi
exit $rc
