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

# The sound player the running program starts: hidden from --help, plays
# (0) or can't (1, no sound server here) and ends by itself.
printf '%s\n' "$help" | grep -q -- --play-new-mail-sound && { echo "--help shows the player"; exit 1; }
status=0
timeout 30 "$program" --play-new-mail-sound || status=$?
[ "$status" -le 1 ] || { echo "the player ended with $status"; exit 1; }
echo "ok: $first"
