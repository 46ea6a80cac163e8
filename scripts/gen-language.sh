#!/usr/bin/env bash
# Makes the language files the program reads, data/language.ini and the
# translations data/language.<code>.ini, from their editable UTF-8 sources
# data/language*.ini.txt (see utf16-data.sh for the form).
# LanguageFileDataTest fails when a file and its source differ.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/utf16-data.sh
for src in data/language*.ini.txt; do
  make_utf16 "$src" "${src%.txt}"
done
