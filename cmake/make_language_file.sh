#!/bin/sh
# Writes a language file as the program reads it: make_language_file.sh SOURCE TARGET.
# The source is UTF-8 text; the target is UTF-16LE with a byte-order mark.
set -eu
tmp="$2.tmp"
printf '\377\376' >"$tmp"
iconv -f UTF-8 -t UTF-16LE "$1" >>"$tmp"
mv "$tmp" "$2"
