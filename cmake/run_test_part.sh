#!/bin/sh
# Runs one part of a Boost.Test program: run_test_part.sh PART PARTS program [args...]
# (PARTS 1 runs the program whole: also any other program that should leave nothing behind.)
# The program's top-level suites and cases that run by default are dealt out in the order the
# program lists them, the first to part 1, the second to part 2 and so on round the PARTS parts;
# the parts together run every one of them once. Part PART runs its own with the other arguments.
# Units disabled by default stay disabled. Filters given in BOOST_TEST_RUN_FILTERS (':' between
# them) apply after the part's choice, as they applied to the whole program: a part they leave
# without a case passes.
set -eu
part=$1
parts=$2
program=$3
shift 3

work=$(mktemp -d "${TMPDIR:-/tmp}/test_part.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A runtime folder of its own (Qt's, the single-instance channel's), removed with the rest: without
# one they were made in the shared temp folder and left there; a desktop's would be shared with
# the user's running programs.
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR="$work/runtime"
export XDG_RUNTIME_DIR

if [ "$parts" -le 1 ]; then
    set +e
    "$program" "$@"
    exit $?
fi
# The listing goes to the error stream; top-level units start at the line's start and end in '*'
# when they run by default.
if ! "$program" --list_content >/dev/null 2>"$work/list"; then
    echo "run_test_part.sh: $program --list_content failed:" >&2
    cat "$work/list" >&2
    exit 1
fi
# One line per unit: "<depth> <path> <1 when it runs by default, else 0>".
awk '{
    match($0, /^ */); depth = RLENGTH / 4
    name = substr($0, RLENGTH + 1); on = sub(/\*$/, "", name)
    path[depth] = name; full = name
    for (d = depth - 1; d >= 0; d--) full = path[d] "/" full
    print depth, full, on
}' "$work/list" >"$work/units"
chosen=$(awk -v part="$part" -v parts="$parts" '$1 == 0 && $3 == 1 && $2 ~ /^[A-Za-z_][A-Za-z0-9_]*$/ && n++ % parts == part - 1 { print $2 }' "$work/units")
if [ -z "$chosen" ]; then
    echo "run_test_part.sh: part $part of $parts has no test suite of $program"
    exit 0
fi
set -- "--run_test=$(echo "$chosen" | paste -sd, -)" "$@"
# Naming a suite runs the units under it that are disabled by default too: they stay off.
for off in $(echo "$chosen" | awk 'NR == FNR { top[$1] = 1; next }
        $3 == 0 && $1 > 0 { split($2, p, "/"); if ((p[1] in top) && !done(p)) { print "!" $2; skip[$2] = 1 } }
        function done(p,   i, prefix) { prefix = p[1]; for (i = 2; i in p; i++) { if (prefix in skip) return 1; prefix = prefix "/" p[i] } return 0 }' - "$work/units"); do
    set -- "$@" "--run_test=$off"
done
filters=${BOOST_TEST_RUN_FILTERS:-}
unset BOOST_TEST_RUN_FILTERS
old_ifs=$IFS
IFS=:
for filter in $filters; do
    set -- "$@" "--run_test=$filter"
done
IFS=$old_ifs
{
    set +e
    "$program" "$@" 2>&1
    echo $? >"$work/rc"
} | tee "$work/out"
rc=$(cat "$work/rc")
if [ "$rc" -eq 200 ] && grep -q "no test cases matching filter or all test cases were disabled" "$work/out"; then
    echo "run_test_part.sh: the filters leave part $part of $parts without a test case"
    exit 0
fi
exit "$rc"
