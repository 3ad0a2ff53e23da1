#!/usr/bin/env bash
# Compiler launcher of the unity builds: unity_compile.sh [launcher...] compiler args...
# A batch (.../Unity/unity_N_cxx.cxx, which includes several sources of one target) is first
# sorted into groups of files that define no name twice (unity_groups.awk); one group is compiled
# as the batch, several as parts whose objects are joined into the batch's object. When a part
# still does not compile (names clash in a way the grouping cannot see), it is cut before the file
# the first complaint is about, and the two pieces are compiled the same way. A clash costs a
# little time, never the build; a file that does not compile on its own fails the build as it
# always would, with the same flags. Anything else is compiled as given.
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
case "$src" in
*/Unity/unity_*_c.c | */Unity/unity_*_cxx.cxx) ;;
*) exec "$@" ;;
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
trap 'rm -rf "$work"' EXIT
if ((groups == 1)); then
    if "$@" 2>"$work/batch.log"; then
        cat "$work/batch.log" >&2
        exit 0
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
    local part="${src%.*}_part$((parts + 1)).${src##*.}"
    printf '#include "%s"\n' "$@" >"$part"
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
    # Every part's dependencies without its rule's target and its own source.
    {
        printf '%s: %s \\\n' "$obj" "$src"
        for d in "$work"/*.d; do
            [[ -f "$d" ]] || continue
            sed -e '1s/^[^:]*: *//' -e "s#${src%.*}_part[0-9]*\.[a-z]*##g" -e '/^[[:space:]\\]*$/d' -e 's/[^\\]$/& \\/' "$d"
        done
        echo
    } >"$dep"
fi
