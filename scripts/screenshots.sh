#!/usr/bin/env bash
# Starts Ostrel under Xvfb with a tray host (trayer), drives it with xdotool
# and saves screenshots of its windows into the folder given (default
# build/screenshots): the first-start question, the tray menu, a note popup,
# a new-message popup, the About window, the exit windows, the settings
# window with both pages, the two account editors, every page of the
# new-account wizard and the password prompt (for the incoming server, as a
# check asks for it, and for the outgoing server, shown by
# tools/WindowPreview.cpp), a message viewer with pictures from the web and
# one with an answer typed into its reply box.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"

scripts/deps.sh screens
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_TESTS=OFF -DOSTREL_TOOLS=ON >/dev/null
cmake --build build -j "$(nproc)" --target ostrel ostrel_window_preview

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cp build/ostrel build/ostrel_window_preview "$work/"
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

# A settings.ini of N accounts on the given port, utf-16 with its byte-order
# mark; a third argument "nopass" stores them without their password.
# Accounts are named $ACCOUNT_NAME (default "Home mail") and their number.
write_settings() {
  mkdir -p "$work/UserData"
  /usr/bin/python3 - "$work/UserData/settings.ini" "$1" "${2:-1}" "${3:-}" <<'PY'
import os, sys
name = os.environ.get("ACCOUNT_NAME", "Home mail")
accounts = int(sys.argv[2])
port = sys.argv[3]
password = "" if sys.argv[4] == "nopass" else "A20DD87BB639363B3C4A5B8ADD90ECB3"  # "demo", coded
lines = ["[Main]", "CheckTime=0", "ShowAdvert=1", "ShowFeedback=1", "[Accounts]"]
for n in range(1, accounts + 1):
    lines.append(f"{n}=Account {n}")
for n in range(1, accounts + 1):
    lines += [f"[Acnt{n}]", "AcntType=0", f"AcntName={name} {n}", "Protocol=POP3",
              "POPServer=127.0.0.1", f"POPPort={port}", "POPUser=me",
              f"POPPass={password}", "OnlyNew=0", "SMTPServer=127.0.0.1",
              "Addr=me.example@example.org"]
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

# 3. The settings window and the account editors, over two mail accounts (one
# of them IMAP, with a signature) and a feed.
rm -rf "$work/UserData"
mkdir -p "$work/UserData"
/usr/bin/python3 - "$work/UserData" <<'PY'
import sys
d = sys.argv[1]
lines = ["[Main]", "CheckTime=0", "ShowAdvert=0", "ShowFeedback=0", "[Accounts]",
         "1=x", "2=x", "3=x",
         "[Acnt1]", "AcntType=0", "AcntName=work", "FullName=Ann Smith", "Addr=ann@example.com",
         "Org=Example Ltd", "Protocol=IMAP", "POPServer=imap.example.com", "POPPort=993", "SSL=1",
         "POPUser=ann", "POPPass=A20DD87BB639363B3C4A5B8ADD90ECB3", "SMTPServer=smtp.example.com",
         "SMTPPort=587", "TLS=1", "SMTPAuth=1", "SMTPUser=ann",
         "[Acnt2]", "AcntType=1", "AcntName=Ostrel news", "URL=https://example.org/rss.xml",
         "[Acnt3]", "AcntType=0", "AcntName=Home", "Addr=ann.smith@example.org",
         "Protocol=POP3", "POPServer=pop.example.org", "POPUser=ann.smith",
         "SMTPServer=smtp.example.org"]
open(d + "/settings.ini", "wb").write(b"\xff\xfe" + "\r\n".join(lines + [""]).encode("utf-16-le"))
sig = "-- \r\nAnn Smith\r\nExample Ltd\r\n"
open(d + "/signature1.dat", "wb").write(b"\xff\xfe" + sig.encode("utf-16-le"))
PY
run_ostrel
xdotool mousemove 1012 628 click 3
sleep 0.7
xdotool key Up Up Up Up Return # Settings
sleep 1
# No window manager runs here: the script clicks inside the windows, at
# positions relative to each window.
settings=$(xdotool search --onlyvisible --name '^Settings$' | head -1)
click() { xdotool mousemove --window "$1" "$2" "$3" click ${4:-} 1; sleep 0.5; }
click "$settings" 156 54 # tick the box of automatic checks
shot 09-settings-general
click "$settings" 60 70 # the accounts page
shot 10-settings-accounts
click "$settings" 200 44 "--repeat 2" # the first account: "Home" sorts before "work"
sleep 0.5
editor=$(xdotool search --onlyvisible --name '^Mail account$' | head -1)
shot 11-mail-editor-account
click "$editor" 182 43
shot 12-mail-editor-incoming
click "$editor" 300 43
shot 13-mail-editor-outgoing
click "$editor" 279 407 # Cancel
click "$settings" 200 64 "--repeat 2" # the IMAP account, with its signature
sleep 0.5
editor=$(xdotool search --onlyvisible --name '^Mail account$' | head -1)
click "$editor" 182 43
shot 14-mail-editor-imap
click "$editor" 300 43
shot 15-mail-editor-signature
click "$editor" 279 407
click "$settings" 200 84 "--repeat 2" # the feed
sleep 0.5
shot 16-rss-editor
rss=$(xdotool search --onlyvisible --name '^RSS feed$' | head -1)
click "$rss" 217 172 # Cancel
click "$settings" 389 303 # Apply
/usr/bin/python3 -c "
import socket, os
s = socket.socket(socket.AF_UNIX); s.connect(os.environ['XDG_RUNTIME_DIR'] + '/Ostrel')
s.sendall(b'OSRBreak 1157\n'); s.close()"
wait $ostrel_pid || true

# 4. The two accounts of step 2 stored without their password: a check asks
# for it.
write_settings 2 "$demo_port" nopass
run_ostrel
xdotool mousemove 1012 628 click 3
sleep 0.7
xdotool key Down Return # check every account: the first one needs its password
sleep 1.5
shot 17-password-prompt-pop3
xdotool key Return # OK with no password typed: the message, the prompt stays
sleep 1
shot 18-password-empty-message
xdotool key Return
sleep 0.5
xdotool type --delay 40 demo
xdotool key Return
sleep 1.5 # the second account asks too; ending now must not wait for anything
send_break() {
  /usr/bin/python3 -c "
import socket, os
s = socket.socket(socket.AF_UNIX); s.connect(os.environ['XDG_RUNTIME_DIR'] + '/Ostrel')
s.sendall(b'OSRBreak 1157\n'); s.close()"
}
shot 19-password-prompt-second-account
send_break
for _ in $(seq 50); do kill -0 $ostrel_pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $ostrel_pid 2>/dev/null; then
  echo "Ostrel did not end while its password prompt was open" >&2
  kill $ostrel_pid
fi
wait $ostrel_pid || true

# 5. The prompt for the outgoing server of an account whose incoming password
# is stored: its box for the other server is off. A reply asks for it only
# once a message is open, so the preview program shows it.
# Its name is longer than the title strip.
ACCOUNT_NAME="Faculty of Natural Sciences, staff mailbox" write_settings 1 "$demo_port"
(cd "$work" && ./ostrel_window_preview password 0 S >"$work/preview.log" 2>&1) &
preview=$!
sleep 1.5
shot 20-password-prompt-smtp
xdotool key Escape
wait $preview || true
# 6. A viewer whose HTML names pictures on the web, once its loader has
# fetched them from a demo server.
scripts/web-pictures-shot.sh build "$out/21-viewer-web-pictures.png"
# 7. A mail viewer with an answer typed into its reply box.
fixture=$PWD/tests/fixtures/messages/viewer-plain.eml
(cd "$work" && OSTREL_PREVIEW_SHOT="$out/22-viewer-reply.png" \
  OSTREL_PREVIEW_REPLY=$'Friday suits me fine, see you at ten.\nAnna, please bring the minutes.' \
  ./ostrel_window_preview viewer mail "$fixture")

echo "log of the program:"; cat "$work/ostrel.log"
