#!/bin/sh
# The X server of the tests that need a display: "start DIR" starts Xvfb on a
# display it picks itself (-displayfd), writes the number and the pid into DIR and
# makes a private runtime folder; "stop DIR" ends that Xvfb by its pid.
set -eu
command=$1
dir=$2
case "$command" in
start)
    if [ -f "$dir/xvfb.pid" ]; then kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true; fi
    rm -rf "$dir"
    mkdir -p "$dir/runtime"
    chmod 700 "$dir/runtime"
    # No output of Xvfb may stay attached to this script's pipes, or CTest would
    # wait for the server to end before it ends the set-up test.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    tries=0
    while [ ! -s "$dir/display" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ] || ! kill -0 "$(cat "$dir/xvfb.pid")" 2>/dev/null; then
            echo "Xvfb did not start:" >&2
            cat "$dir/xvfb.log" >&2
            kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
            exit 1
        fi
        sleep 0.1
    done
    echo "Xvfb on :$(cat "$dir/display"), pid $(cat "$dir/xvfb.pid")"
    ;;
stop)
    if [ -f "$dir/xvfb.pid" ]; then
        pid=$(cat "$dir/xvfb.pid")
        kill "$pid" 2>/dev/null || true
        tries=0
        while kill -0 "$pid" 2>/dev/null && [ $tries -lt 50 ]; do
            tries=$((tries + 1))
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
        rm -f "$dir/xvfb.pid"
    fi
    ;;
*)
    echo "usage: xvfb_fixture.sh start|stop DIR" >&2
    exit 2
    ;;
esac
