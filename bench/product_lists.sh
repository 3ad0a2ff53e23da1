#!/bin/sh
# Writes the product list of every model load_model loads (`--products 1`, the timings and memory
# figures dropped) into a folder, one file per model, to compare two builds' loads:
#     bench/product_lists.sh build/bench/load_model OUT_DIR FILE...
#     diff -r OUT_DIR_BEFORE OUT_DIR_AFTER
# PRODUCTS=2 adds each product's edges, PRODUCTS=3 its triangles too (a hash of each in order).
set -eu
if [ $# -lt 3 ]; then
    echo "usage: product_lists.sh LOAD_MODEL OUT_DIR FILE..." >&2
    exit 2
fi
load_model=$1
out=$2
shift 2
mkdir -p "$out"
for file in "$@"; do
    name=$(basename "$file" | tr ' ' '_')
    "$load_model" "$file" --products "${PRODUCTS:-1}" 2>&1 |
        sed -E 's/ (seconds|cpu_seconds|close_seconds|peak_rss_mb|rss_open_mb|rss_start_mb|peak_over_file)=[0-9.]+//g' >"$out/$name.txt" || true
done
