#!/usr/bin/env bash
# cpack -G DEB makes a Debian package with its dependencies computed; the
# package unpacks into an empty folder where the program starts on the
# offscreen platform, finds its Data and prints its version.
# Usage: deb-package.sh <build dir> <desktop id> <version>
set -euo pipefail
build=$1
id=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" --config CPackConfig.cmake >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/ostrel_"$version"_*.deb)

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ostrel ] || { echo "Package: $(field Package)"; exit 1; }
[ "$(field Version)" = "$version" ] || { echo "Version: $(field Version)"; exit 1; }
[ "$(field Section)" = mail ] || { echo "Section: $(field Section)"; exit 1; }
# Computed by dpkg-shlibdeps from the program's libraries; libcurl, opened at
# first use, is named by the packaging itself.
depends=$(field Depends)
for lib in libqt6widgets6 libgmime-3.0 libcurl libssl3 libc6; do
  printf '%s\n' "$depends" | grep -q "$lib" || { echo "Depends lacks $lib: $depends"; exit 1; }
done
description=$(field Description)
printf '%s\n' "$description" | head -n 1 | grep -q '^tray notifier of new mail and feed items$' ||
  { echo "Description: $description"; exit 1; }
printf '%s\n' "$description" | sed -n 2p | grep -q '^ Ostrel lives in the system tray' ||
  { echo "no long description: $description"; exit 1; }
# Debian's rule for the long description: lines of at most 80 characters.
if printf '%s\n' "$description" | awk 'length > 80 { bad = 1 } END { exit !bad }'; then
  echo "description line too long: $description"; exit 1
fi
[ "$(field Recommends)" = "qt6-image-formats-plugins, libcanberra0" ] ||
  { echo "Recommends: $(field Recommends)"; exit 1; }

root=$work/root
mkdir "$root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/ostrel usr/share/ostrel/Data/language.ini "usr/share/applications/$id.desktop" \
  "usr/share/metainfo/$id.metainfo.xml" "usr/share/icons/hicolor/256x256/apps/$id.png"; do
  [ -s "$root/$f" ] || { echo "package lacks $f"; exit 1; }
done

out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$root/usr/bin/ostrel" --version)
[ "$(printf '%s\n' "$out" | head -n 1)" = "Ostrel $version" ] || { echo "version: $out"; exit 1; }
[ "$(printf '%s\n' "$out" | sed -n 2p)" = "Data: $root/usr/share/ostrel/Data" ] ||
  { echo "unpacked program looks elsewhere: $out"; exit 1; }
echo "ok: $(basename "$deb")"
