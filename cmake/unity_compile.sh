#!/usr/bin/env bash
# Compiler launcher of the unity builds: unity_compile.sh [launcher...] compiler args...
# A batch (.../Unity/unity_N_cxx.cxx, which includes several sources of one target) is first
# sorted into groups of files that define no name twice (unity_groups.awk); one group is compiled
# as the batch, several as parts whose objects are joined into the batch's object. When a part
# still does not compile (names clash in a way the grouping cannot see), it is cut before the file
# the first complaint is about, and the two pieces are compiled the same way. A clash costs a
# little time, never the build; a file that does not compile on its own fails the build as it
# always would, with the same flags. Anything else is compiled as given.
#
# An object whose inputs changed while it was compiled (a merge or checkout in the source tree
# during the build) is dated back to the compile's start. Ninja 1.11 takes an object newer than
# all its inputs as up to date, and such an object, compiled from some of the old text, stayed in
# every later build: a render batch compiled against the old worker_threads.h beside a platform
# batch compiled against the new one linked into window tests that read one layout of
# Helper_Threads as the other. Dated back, it is compiled again by the next build.
set -u
here=$(dirname "${BASH_SOURCE[0]}")
args=("$@")
src="" obj="" dep=""
for ((i = 0; i < ${#args[@]}; i++)); do
    case "${args[i]}" in
    -c) src=${args[i + 1]} ;;
    -o) obj=${args[i + 1]} ;;
    -MF) dep=${args[i + 1]} ;;
    esac
done
started=$(mktemp "${TMPDIR:-/tmp}/unity_compile_start.XXXXXX")
work=""
trap 'rm -rf "$started" ${work:+"$work"}' EXIT

# done_compiling <status>: exits with it, once an object made from inputs changed since the start
# is dated back to the start. The inputs are those of the depfile (a path holds no blank here).
done_compiling() {
    if (($1 == 0)) && [[ -n "$obj" && -f "$obj" && -n "$dep" && -f "$dep" ]]; then
        local inputs=() word
        for word in $(sed -e '1s/^[^:]*://' -e 's/\\$//' "$dep"); do
            [[ -e "$word" ]] && inputs+=("$word")
        done
        if ((${#inputs[@]} > 0)) && [[ -n "$(find "${inputs[@]}" -maxdepth 0 -newer "$started" -print -quit)" ]]; then
            touch -r "$started" "$obj"
            echo "unity_compile.sh: inputs of ${obj##*/} changed while it was compiled; it is compiled again by the next build" >&2
        fi
    fi
    exit "$1"
}

case "$src" in
*/Unity/unity_*_c.c | */Unity/unity_*_cxx.cxx) ;;
*)
    "$@"
    done_compiling $?
    ;;
esac

# The batch's files and the lines that include them.
files=() lines=()
while IFS=: read -r line text; do
    lines+=("$line")
    files+=("$(sed 's/^#include "\(.*\)"$/\1/' <<<"$text")")
done < <(grep -n '^#include "' "$src")
groups=1 grouping=""
if ((${#files[@]} > 1)); then
    grouping=$(awk -f "$here/unity_groups.awk" "${files[@]}")
    groups=$(cut -d' ' -f1 <<<"$grouping" | sort -n | tail -n1)
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/unity_compile.XXXXXX")
if ((groups == 1)); then
    if "$@" 2>"$work/batch.log"; then
        cat "$work/batch.log" >&2
        done_compiling 0
    fi
    if ((${#files[@]} < 2)); then
        cat "$work/batch.log" >&2
        exit 1
    fi
fi

# first_bad <source> <log> <line of file 1> <line of file 2>...: the position (from 1) of the file
# the first complaint of the log is about, found through the line of <source> that includes it; 1
# when the log does not say.
first_bad() {
    local source=$1 log=$2
    shift 2
    local at
    at=$(grep -m1 -o -- "$(sed 's/[].[*^$]/\\&/g' <<<"$source"):[0-9]\+" "$log" | head -n1)
    at=${at##*:}
    local n=0 line
    for line in "$@"; do
        n=$((n + 1))
        if [[ -n "$at" && "$line" == "$at" ]]; then
            echo $n
            return
        fi
    done
    echo 1
}

objects=() sizes=()
parts=0
# compile_part <source> <log>: the batch's command with another source, object and depfile.
compile_part() {
    parts=$((parts + 1))
    local one=("${args[@]}")
    for ((i = 0; i < ${#one[@]}; i++)); do
        case "${one[i]}" in
        -c) one[i + 1]=$1 ;;
        -o) one[i + 1]="$work/$parts.o" ;;
        -MF) one[i + 1]="$work/$parts.d" ;;
        esac
    done
    "${one[@]}" 2>"$2"
}
# compile_files <file>...: one part for them all; else the files before the first one complained
# about, and the rest, each the same way.
compile_files() {
    if (($# == 1)); then
        compile_part "$1" "$work/single.log"
        local rc=$?
        cat "$work/single.log" >&2
        ((rc == 0)) || exit 1
        objects+=("$work/$parts.o")
        sizes+=(1)
        return
    fi
    # Beside the batch, under a name that is the same in every build: ccache finds the part again.
    # Written only when it changes, so that it keeps its date from the build that wrote it.
    local part="${src%.*}_part$((parts + 1)).${src##*.}" text
    text=$(printf '#include "%s"\n' "$@")
    [[ -f "$part" && "$(<"$part")" == "$text" ]] || printf '%s\n' "$text" >"$part"
    if compile_part "$part" "$work/part.log"; then
        cat "$work/part.log" >&2
        objects+=("$work/$parts.o")
        sizes+=($#)
        return
    fi
    split $(first_bad "$part" "$work/part.log" $(seq 1 $#)) "$@"
}
# split <position> <file>...: the files before <position> and the rest (the first alone when
# <position> is 1).
split() {
    local at=$1
    shift
    ((at > 1)) || at=2
    compile_files "${@:1:at-1}"
    compile_files "${@:at}"
}

if ((groups == 1)); then
    complaint=$(grep -m1 "error" "$work/batch.log" || true)
    echo "unity_compile.sh: ${src##*/} of $(dirname "$(dirname "$src")") does not compile as one batch (${complaint:-no message}); compiling it in parts" >&2
    split "$(first_bad "$src" "$work/batch.log" "${lines[@]}")" "${files[@]}"
else
    for ((g = 1; g <= groups; g++)); do
        mapfile -t group < <(awk -v g=$g '$1 == g { sub(/^[0-9]+ /, ""); print }' <<<"$grouping")
        compile_files "${group[@]}"
    done
fi
ld -r -o "$obj" "${objects[@]}" || exit 1
if ((groups == 1)); then
    echo "unity_compile.sh: ${src##*/} compiled in parts of ${sizes[*]} files" >&2
fi
if [[ -n "$dep" ]]; then
    # Every part's dependencies without its rule's target and its own source (named from the build
    # folder or in full, as the compiler was given it).
    base=${src##*/}
    base=${base%.*}
    {
        printf '%s: %s \\\n' "$obj" "$src"
        for d in "$work"/*.d; do
            [[ -f "$d" ]] || continue
            sed -e '1s/^[^:]*: *//' -e "s#[^ ]*/${base}_part[0-9]*\.[a-z]*##g" -e '/^[[:space:]\\]*$/d' -e 's/[^\\]$/& \\/' "$d"
        done
        echo
    } >"$dep"
fi
done_compiling 0
