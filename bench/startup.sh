#!/usr/bin/env bash
# Start-up of the tray program: time from launch to the tray icon shown, and
# memory once idle, for Ostrel and for the smallest Qt tray program (the
# floor), each started five times under Xvfb with a tray host.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh screens >/dev/null
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_TESTS=OFF \
  -DOSTREL_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target ostrel peer_minimal_tray >/dev/null

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cp build-bench/ostrel "$work/"
cp -r build-bench/Data "$work/Data"
mkdir -p "$work/UserData"
# One account and no interval: no question at start, no check.
/usr/bin/python3 - "$work/UserData/settings.ini" <<'PY'
import sys
lines = ["[Main]", "CheckTime=0", "[Accounts]", "1=Bench", "[Acnt1]", "AcntName=Bench",
         "Protocol=POP3", "POPServer=127.0.0.1", "POPPort=1"]
open(sys.argv[1], "wb").write(b"\xff\xfe" + "\r\n".join(lines + [""]).encode("utf-16-le"))
PY
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export DISPLAY=:96
Xvfb $DISPLAY -screen 0 1024x640x24 -nolisten tcp >/dev/null 2>&1 &
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
trayer --edge bottom --align right --widthtype request --height 24 >/dev/null 2>&1 &
sleep 1

# Prints "<ms to tray> <idle RSS in KiB> <processor ms to tray>" for one start
# of the program.
measure() {
  local log=$work/run.log start pid shown rss
  start=$(date +%s%N)
  OSTREL_STARTUP_REPORT=1 "$@" 2>"$log" &
  pid=$!
  for _ in $(seq 100); do grep -q tray-shown "$log" 2>/dev/null && break; sleep 0.05; done
  shown=$(awk '/tray-shown/ {print $2}' "$log")
  cpu=$(awk '/tray-shown/ {print int($4 / 1000)}' "$log")
  sleep 2
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo $(( (shown - start) / 1000000 )) "$rss" "$cpu"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

declare -A ms kib cpums
for prog in ostrel floor; do
  : >"$work/$prog.times"
  : >"$work/$prog.rss"
  : >"$work/$prog.cpu"
  for _ in 1 2 3 4 5; do
    if [ $prog = ostrel ]; then
      out=$(measure "$work/ostrel")
    else
      out=$(measure build-bench/bench/peer_minimal_tray)
    fi
    read -r t r c <<<"$out"
    echo "$t" >>"$work/$prog.times"
    echo "$r" >>"$work/$prog.rss"
    echo "$c" >>"$work/$prog.cpu"
  done
  ms[$prog]=$(median <"$work/$prog.times")
  kib[$prog]=$(median <"$work/$prog.rss")
  cpums[$prog]=$(median <"$work/$prog.cpu")
done
awk -v a="${ms[ostrel]}" -v b="${ms[floor]}" \
  'BEGIN { printf "start-up to tray icon: ostrel %d ms, minimal Qt tray %d ms, ratio %.2f\n", a, b, a / b }'
awk -v a="${cpums[ostrel]}" -v b="${cpums[floor]}" \
  'BEGIN { printf "processor time to tray: ostrel %d ms, minimal Qt tray %d ms, ratio %.2f\n", a, b, a / b }'
awk -v a="${kib[ostrel]}" -v b="${kib[floor]}" \
  'BEGIN { printf "idle memory (RSS):     ostrel %d KiB, minimal Qt tray %d KiB, ratio %.2f\n", a, b, a / b }'
