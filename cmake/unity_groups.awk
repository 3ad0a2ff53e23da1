# Groups the files of one unity batch: unity_groups.awk file... prints "group file" for each file.
# Files that define the same name at the start of a line (the file-local helpers, constants and
# types of this code's layout) go into different groups; names that clash in other ways are left
# to the fallback of unity_compile.sh.
FNR == 1 { files[++count] = FILENAME }
/^[A-Za-z_]/ {
    line = $0
    sub(/\/\/.*/, "", line)
    if (line ~ /^(namespace|using namespace|BOOST_AUTO_TEST_SUITE\(|public:|private:|protected:|extern "C")/) next
    if (line ~ /^BOOST_AUTO_TEST_SUITE_END/) { add("end_suite_registrar" FNR); next }
    if (match(line, /^(template *<[^>]*> *)?(struct|class|union|enum( class| struct)?) +[A-Za-z_][A-Za-z0-9_]*/)) {
        name = substr(line, RSTART, RLENGTH); sub(/.* /, "", name); add(name); next
    }
    if (match(line, /^using +[A-Za-z_][A-Za-z0-9_]* *=/)) {
        name = substr(line, RSTART + 6, RLENGTH - 6); sub(/ *=.*/, "", name); sub(/^ +/, "", name); add(name); next
    }
    p = index(line, "("); e = index(line, "=")
    if (p > 0 && (e == 0 || p < e)) {
        head = substr(line, 1, p - 1)
        if (match(head, /[A-Za-z_][A-Za-z0-9_]*$/)) {
            name = substr(head, RSTART)
            if (substr(head, RSTART - 2, 2) != "::" && name !~ /^[A-Z0-9_]+$/ && name != "operator") add(name)
        }
        next
    }
    if (e > 0) {
        head = substr(line, 1, e - 1); sub(/[ \t]*(\[[^]]*\])*[ \t]*$/, "", head)
        if (match(head, /[A-Za-z_][A-Za-z0-9_]*$/) && substr(head, RSTART - 2, 2) != "::") add(substr(head, RSTART))
        next
    }
    if (match(line, /[A-Za-z_][A-Za-z0-9_]*[ \t]*(\[[^]]*\])*[ \t]*[;{][ \t]*$/)) {
        name = substr(line, RSTART); sub(/[^A-Za-z0-9_].*/, "", name)
        if (substr(line, RSTART - 2, 2) != "::" && name !~ /^[A-Z0-9_]+$/) add(name)
    }
}
function add(name) { defined[FILENAME, name] = 1; names[FILENAME] = names[FILENAME] " " name }
END {
    groups = 0
    for (i = 1; i <= count; i++) {
        f = files[i]; n = split(names[f], list, " ")
        for (g = 1; g <= groups; g++) {
            clash = 0
            for (k = 1; k <= n; k++) if ((g, list[k]) in taken) { clash = 1; break }
            if (!clash) break
        }
        if (g > groups) groups = g
        for (k = 1; k <= n; k++) taken[g, list[k]] = 1
        print g, f
    }
}
