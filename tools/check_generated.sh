#!/usr/bin/env bash
# Runs every table generator again into a scratch tree and fails when its output
# differs from what is committed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
shopt -s nullglob
for gen in tools/gen_*.py; do
    python3 "$gen" --out-root "$scratch"
done
while IFS= read -r -d '' file; do
    rel="${file#"$scratch"/}"
    if ! cmp -s "$file" "$rel"; then
        echo "check_generated: $rel differs from its generator's output" >&2
        status=1
    fi
done < <(find "$scratch" -type f -print0)
exit $status
