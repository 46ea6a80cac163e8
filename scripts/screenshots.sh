#!/usr/bin/env bash
# Starts Ostrel under Xvfb with a tray host (trayer), drives it with xdotool
# and saves screenshots of its windows into the folder given (default
# build/screenshots): the first-start question, the tray menu, a note popup,
# a new-message popup, the About window and the exit windows, and every page
# of the new-account wizard.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"

scripts/deps.sh screens
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target ostrel

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cp build/ostrel "$work/"
cp -r build/Data "$work/Data"
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

display=:97
Xvfb $display -screen 0 1024x640x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xsetroot -solid '#3b5a7a' 2>/dev/null || true
trayer --edge bottom --align right --widthtype request --height 24 --SetDockType true \
  --transparent false --tint 0x202020 >/dev/null 2>&1 &
sleep 1

shot() { import -window root "$out/$1.png"; echo "saved $out/$1.png"; }

# A settings.ini of one account: utf-16 with its byte-order mark.
write_settings() {
  mkdir -p "$work/UserData"
  /usr/bin/python3 - "$work/UserData/settings.ini" "$1" "${2:-1}" <<'PY'
import sys
accounts = int(sys.argv[2])
port = sys.argv[3]
lines = ["[Main]", "CheckTime=0", "ShowAdvert=1", "ShowFeedback=1", "[Accounts]"]
for n in range(1, accounts + 1):
    lines.append(f"{n}=Account {n}")
for n in range(1, accounts + 1):
    lines += [f"[Acnt{n}]", "AcntType=0", f"AcntName=Home mail {n}", "Protocol=POP3",
              "POPServer=127.0.0.1", f"POPPort={port}", "POPUser=me",
              "POPPass=A20DD87BB639363B3C4A5B8ADD90ECB3", "OnlyNew=0",  # "demo", coded
              "Addr=me@example.org"]
open(sys.argv[1], "wb").write(b"\xff\xfe" + "\r\n".join(lines + [""]).encode("utf-16-le"))
PY
}

run_ostrel() {
  dbus-run-session -- "$work/ostrel" >"$work/ostrel.log" 2>&1 &
  ostrel_pid=$!
  sleep 2
}

# Without a session bus, so that storing a password asks no keyring to be
# created and the passwords take their coded form.
run_ostrel_without_keyring() {
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/ostrel "$work/ostrel" >"$work/ostrel.log" 2>&1 &
  ostrel_pid=$!
  sleep 2
}

# Ends the program through the local socket, as "OSRBreak 1157" does.
break_ostrel() {
  /usr/bin/python3 -c "
import socket, os
s = socket.socket(socket.AF_UNIX); s.connect(os.environ['XDG_RUNTIME_DIR'] + '/Ostrel')
s.sendall(b'OSRBreak 1157\n'); s.close()"
  wait $ostrel_pid || true
}

# 1. First start without accounts: the question to create one.
rm -rf "$work/UserData"
run_ostrel
shot 01-first-start-question
xdotool key Escape
sleep 0.5
"$work/ostrel" >/dev/null 2>&1 & # a second copy only warns
second=$!
sleep 1.5
shot 02-second-copy-warning
xdotool key Return
wait $second || true
break_ostrel

# The wizard, opened by answering yes to the first-start question: every mail
# page with a Gmail address, the follow-up messages of its directory entry,
# then the feed page on another first start.
rm -rf "$work/UserData"
run_ostrel_without_keyring
xdotool key Return
sleep 1
shot wizard-0-step0
xdotool key Return
sleep 0.5
xdotool type --delay 20 'Home mail'
xdotool key Return
xdotool type --delay 20 'Ann Smith'
xdotool key Return
xdotool type --delay 20 'ann.smith@gmail.com'
sleep 0.3
shot wizard-1-stepM1
xdotool key Return
sleep 0.5
shot wizard-2-stepM2
xdotool key Return Return Return Return Return
sleep 0.5
xdotool key Return
xdotool type --delay 20 'app-password'
sleep 0.3
shot wizard-3-stepM3
xdotool key Return
sleep 0.5
shot wizard-4-stepM4
xdotool key Return
sleep 1
shot wizard-5-info1
xdotool key Return
sleep 0.7
shot wizard-6-info2
xdotool key Return
sleep 0.5
break_ostrel
rm -rf "$work/UserData"
run_ostrel
xdotool key Return
sleep 1
xdotool key Down Return
sleep 0.5
shot wizard-7-stepR1
xdotool key Escape
sleep 0.3
break_ostrel
rm -rf "$work/UserData"

# 2. With two accounts on a small POP3 server: the menu, the new-mail popup
# after a check, About, exit windows.
coproc DEMO { /usr/bin/python3 scripts/demo_pop3.py; }
read -r demo_port <&"${DEMO[0]}"
write_settings 2 "$demo_port"
run_ostrel
# The tray icon sits at the right end of the panel at the bottom.
xdotool mousemove 1012 628 click 3
sleep 1
shot 03-tray-menu
xdotool key Escape
sleep 0.3
xdotool mousemove 1012 628 click 3
sleep 0.7
xdotool key Down Return # first entry: check every account
sleep 2.5
shot 04-new-mail-popup
sleep 1
shot 05-blinking-icon
sleep 9 # the popup covers the tray icon until it closes
xdotool mousemove 1012 628 click 3
sleep 0.7
xdotool key Up Up Return # About
sleep 1
shot 06-about
xdotool key Escape
sleep 0.3
xdotool mousemove 1012 628 click 3
sleep 0.7
xdotool key Up Return # Close
sleep 1.5
shot 07-advert
xdotool key Return
sleep 1
shot 08-feedback
xdotool key Return
sleep 1
wait $ostrel_pid || true
echo "log of the program:"; cat "$work/ostrel.log"
