#!/usr/bin/env bash
# Makes the language files the program reads, data/language.ini and the
# translations data/language.<code>.ini (UTF-16LE with the byte-order mark
# FF FE and CR LF line ends, like every data file Ostrel writes), from their
# editable UTF-8 sources data/language*.ini.txt.
# LanguageFileDataTest fails when a file and its source differ.
set -euo pipefail
cd "$(dirname "$0")/.."
for src in data/language*.ini.txt; do
  out=${src%.txt}
  if LC_ALL=C grep -q $'\r' "$src"; then
    echo "$src: use LF line ends; CR LF is added here" >&2
    exit 1
  fi
  tmp=$(mktemp "$out.XXXXXX")
  trap 'rm -f "$tmp"' EXIT
  {
    printf '\xff\xfe'
    sed 's/$/\r/' "$src" | iconv -f UTF-8 -t UTF-16LE
  } >"$tmp"
  chmod 644 "$tmp"
  mv "$tmp" "$out"
  trap - EXIT
done
