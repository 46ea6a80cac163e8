#!/usr/bin/env bash
# ostrel --version and --help answer without any display: no X, no Wayland,
# no platform named. Usage: command-line.sh <ostrel> <version>
set -euo pipefail
program=$1
version=$2
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

out=$("$program" --version)
first=$(printf '%s\n' "$out" | head -n 1)
[ "$first" = "Ostrel $version" ] || { echo "--version said: $out"; exit 1; }
printf '%s\n' "$out" | grep -q '^Data: /' || { echo "no Data line: $out"; exit 1; }

help=$("$program" --help)
for option in --help --version; do
  printf '%s\n' "$help" | grep -q -- "$option" || { echo "--help lacks $option: $help"; exit 1; }
done
[ "$("$program" -v | head -n 1)" = "Ostrel $version" ] || { echo "-v is not --version"; exit 1; }
echo "ok: $first"
