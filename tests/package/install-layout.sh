#!/usr/bin/env bash
# cmake --install into an empty prefix gives the layout desktops and
# packagers expect, and the installed program finds its Data there.
# Usage: install-layout.sh <build dir> <desktop id> <version>
set -euo pipefail
build=$1
id=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

need=(
  bin/ostrel
  share/ostrel/Data/language.ini
  share/ostrel/Data/MailServers.dat
  share/ostrel/Data/Ostrel.html
  share/ostrel/Data/maker.ini
  "share/applications/$id.desktop"
  "share/metainfo/$id.metainfo.xml"
  "share/icons/hicolor/scalable/apps/$id.svg"
)
for size in 16 22 24 32 48 64 128 256; do
  need+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
for f in "${need[@]}"; do
  [ -s "$prefix/$f" ] || { echo "missing: $f"; exit 1; }
done
# Each PNG has the size of its folder.
for size in 16 22 24 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || { echo "$png is $dims"; exit 1; }
done
# The UTF-8 sources of the data files are not installed.
if ls "$prefix/share/ostrel/Data/"*.txt >/dev/null 2>&1; then
  echo "sources installed with the data"; exit 1
fi
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$id.metainfo.xml" ||
  { echo "metainfo lacks release $version"; exit 1; }

out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$prefix/bin/ostrel" --version)
[ "$(printf '%s\n' "$out" | sed -n 2p)" = "Data: $prefix/share/ostrel/Data" ] ||
  { echo "installed program looks elsewhere: $out"; exit 1; }
echo "ok: $prefix"
