#!/usr/bin/env bash
# Makes data/MailServers.dat, the file the program reads (UTF-16LE with the
# byte-order mark FF FE and CR LF line ends, like every data file Ostrel
# writes), from its editable UTF-8 source data/MailServers.dat.txt.
# MailServersDataTest fails when the two differ.
set -euo pipefail
cd "$(dirname "$0")/.."
src=data/MailServers.dat.txt
out=data/MailServers.dat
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
