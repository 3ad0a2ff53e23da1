#!/usr/bin/env bash
# The unity builds' compiler launcher (cmake/unity_compile.sh) and the dates of its objects: an
# object whose header changed while it was compiled is dated before the change, so that ninja
# compiles it again; an object whose inputs did not change is newer than every input, so that
# ninja leaves it. Each row compiles a small source (a lone file, a batch of one group, a batch
# in two parts) with c++, through a launcher that changes the header right after the compiler
# has read it, or through none.
set -euo pipefail
launcher="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/cmake/unity_compile.sh"
cxx=${CXX:-c++}
dir=$(mktemp -d "${TMPDIR:-/tmp}/unity_compile_test.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cd "$dir"

# The launcher in front of the compiler that stands for a checkout during the build.
cat >change_after.sh <<'END'
"$@"
status=$?
echo "// changed while compiling" >>shared.h
exit $status
END
mkdir -p src Unity
echo 'inline int shared_value() { return 1; }' >shared.h
# Two files that define the same file-local name and a third: a batch of the three is compiled
# in two parts, the first of two files (which the launcher writes beside the batch).
for name in first second; do
    printf '#include "../shared.h"\nstatic int local_value = shared_value();\nint %s_value() { return local_value; }\n' \
        "$name" >"src/$name.cpp"
done
printf '#include "../shared.h"\nint third_value() { return shared_value() + 2; }\n' >src/third.cpp
printf '#include "%s"\n' "$dir/src/first.cpp" >Unity/unity_0_cxx.cxx
printf '#include "%s"\n' "$dir/src/first.cpp" "$dir/src/second.cpp" "$dir/src/third.cpp" >Unity/unity_1_cxx.cxx

# compile <source> <object> [launcher...]
compile() {
    local source=$1 object=$2
    shift 2
    rm -f "$object" "$object.d"
    bash "$launcher" "$@" "$cxx" -c "$dir/$source" -o "$object" -MD -MT "$object" -MF "$object.d" 2>/dev/null
}

# The inputs the depfile names that are newer than the object.
newer_inputs() {
    local object=$1 word
    for word in $(sed -e '1s/^[^:]*://' "$object.d"); do
        [[ -e "$word" ]] && find "$word" -maxdepth 0 -newer "$object" -print
    done
    return 0
}

failures=0
# source | object | whether the header changes while it is compiled. The first row writes the
# part beside the batch during its compile: the launcher's own file is no input that changed.
rows=(
    "Unity/unity_1_cxx.cxx|parts_kept.o|kept"
    "Unity/unity_1_cxx.cxx|parts.o|changed"
    "src/first.cpp|lone.o|changed"
    "Unity/unity_0_cxx.cxx|batch.o|changed"
    "src/first.cpp|lone_kept.o|kept"
    "Unity/unity_0_cxx.cxx|batch_kept.o|kept"
)
for row in "${rows[@]}"; do
    IFS='|' read -r source object change <<<"$row"
    # Every input older than the compile's start, as sources are between builds.
    touch -d '-1 minute' shared.h src/*.cpp Unity/unity_?_cxx.cxx
    if [[ $change == changed ]]; then
        compile "$source" "$object" bash change_after.sh
    else
        compile "$source" "$object"
    fi
    newer=$(newer_inputs "$object")
    if ! grep -q 'shared\.h' "$object.d"; then
        echo "FAIL $row: the depfile does not name the header"
        failures=$((failures + 1))
    elif [[ $change == changed && "$newer" != *shared.h* ]]; then
        echo "FAIL $row: the object is newer than the header changed while it was compiled"
        failures=$((failures + 1))
    elif [[ $change == kept && -n "$newer" ]]; then
        echo "FAIL $row: inputs newer than an object made from them unchanged: $newer"
        failures=$((failures + 1))
    fi
done
if [[ ! -f Unity/unity_1_cxx_part1.cxx ]]; then
    echo "FAIL: the batch of three was not compiled in parts"
    failures=$((failures + 1))
fi
echo "$((${#rows[@]} - failures)) of ${#rows[@]} rows pass"
((failures == 0))
