#!/usr/bin/env bash
# Memory of the running program around one big check: the idle RSS with an
# IMAP account on a local Dovecot whose INBOX is empty, then 10,000 messages
# delivered at once (the account's push watcher hears of them and queues the
# check), the peak RSS of the check, the RSS when the check has stored every
# identifier, and the RSS one minute later. Under Xvfb with a tray host, as
# bench/startup.sh. Prints each figure and its distance from the idle one.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/deps.sh screens >/dev/null
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTREL_TESTS=OFF \
  -DOSTREL_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)" --target ostrel >/dev/null
COUNT=${OSTREL_BENCH_MESSAGES:-10000}
AFTER=${OSTREL_BENCH_AFTER_SECONDS:-60}
# Another build of the program to measure, for a before and after.
PROGRAM=${OSTREL_BENCH_PROGRAM:-build-bench/ostrel}
# 0: the new-mail sound off, to tell its libraries from the rest.
SOUND=${OSTREL_BENCH_SOUND:-1}

. "$root/bench/lib/mail_setup.sh"

# The server: one user, an empty INBOX, the messages made beside it on the
# same file system so that their delivery is a rename each.
mailuser=dovecot
uid=$(id -u "$mailuser")
gid=$(id -g "$mailuser")
mkdir -p "$work/home/big/Maildir"/{cur,new,tmp} "$work/run" "$work/state"
/usr/bin/python3 bench/make_maildir.py "$work/home/big/staged" "$COUNT"
chown -R "$uid:$gid" "$work/home"
printf 'big:{PLAIN}benchpw\n' >"$work/passwd"
port=$(free_port)
cat >"$work/dovecot.conf" <<CONF
$(dovecot_server_conf "imap" no)
service imap-login {
  inet_listener imap {
    address = 127.0.0.1
    port = $port
  }
}
$(dovecot_stats_conf)
CONF
dovecot -c "$work/dovecot.conf"
for _ in $(seq 50); do
  /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
  sleep 0.1
done

# The program: one IMAP account with push on, no timer.
mkdir -p "$work/app/UserData"
cp "$PROGRAM" "$work/app/ostrel"
cp -r build-bench/Data "$work/app/Data"
/usr/bin/python3 - "$work/app/UserData/settings.ini" "$port" "$SOUND" <<'PY'
import sys

def coded(password):
    """The coding settings.ini keeps a password in without a keyring."""
    a = "".join("%02X" % b for b in reversed(password.encode("cp1252")))
    s = "".join("%02X" % ((ord(a[i]) + ord(a[i + 1])) & 255) for i in range(len(a) - 1))
    s += "%02X" % ord(a[-1])
    c = [(ord(ch) - (j + 1)) & 255 for j, ch in enumerate(s)]
    total = sum(v + k for k, v in enumerate(c)) & 255
    for j in range(len(c)):
        others = (total - c[j] - j) & 255
        total = (total + others) & 255
        c[j] = (c[j] + others) & 255
    return "".join("%02X" % v for v in c)

lines = ["[Main]", "CheckTime=0", "Sound=" + sys.argv[3], "[Accounts]", "1=Bench", "[Acnt1]", "AcntName=Bench",
         "Addr=big@example.org", "Protocol=IMAP", "POPServer=127.0.0.1",
         "POPPort=" + sys.argv[2], "POPUser=big", "POPPass=" + coded("benchpw"), "SSL=0",
         "Push=1"]
open(sys.argv[1], "wb").write(b"\xff\xfe" + "\r\n".join(lines + [""]).encode("utf-16-le"))
PY
export HOME=$work/home-user XDG_RUNTIME_DIR=$work/xdg
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
export DISPLAY=:97
Xvfb $DISPLAY -screen 0 1024x640x24 -nolisten tcp >/dev/null 2>&1 &
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
trayer --edge bottom --align right --widthtype request --height 24 >/dev/null 2>&1 &
sleep 1

status() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$pid/status"; }
logins() { grep -c 'Login: user=<big>' "$work/dovecot.log" || true; }
uids() {
  /usr/bin/python3 -c 'import sys
try: print(open(sys.argv[1], "rb").read().decode("utf-16").count("\n"))
except OSError: print(0)' "$work/app/UserData/UIDs1.dat"
}

"$work/app/ostrel" 2>"$work/ostrel.log" &
pid=$!
# Idle: the push watcher has logged in and the program has settled.
for _ in $(seq 100); do [ "$(logins)" -ge 1 ] && break; sleep 0.1; done
sleep 3
idle=$(status VmRSS)
idle_anon=$(status RssAnon)
hwm_idle=$(status VmHWM)

start=$(date +%s%N)
/usr/bin/python3 - "$work/home/big" <<'PY'
import os, sys
home = sys.argv[1]
for name in sorted(os.listdir(os.path.join(home, "staged", "cur"))):
    os.rename(os.path.join(home, "staged", "cur", name), os.path.join(home, "Maildir", "new", name))
PY
# The check is over once every identifier is stored.
for _ in $(seq 1200); do [ "$(uids)" -ge "$COUNT" ] && break; sleep 0.1; done
done_ms=$(( ($(date +%s%N) - start) / 1000000 ))
stored=$(uids)
sleep 1
after_check=$(status VmRSS)
peak=$(status VmHWM)
sleep "$AFTER"
later=$(status VmRSS)
later_anon=$(status RssAnon)
checks=$(( $(logins) - 1 ))
cpu_ms=$(awk '{print int(($14 + $15) * 1000 / '"$(getconf CLK_TCK)"')}' "/proc/$pid/stat")
kill "$pid"
wait "$pid" 2>/dev/null || true

echo "load: $(uptime | sed 's/.*load average: //')"
echo "messages stored: $stored of $COUNT in ${done_ms} ms, logins for checks: $checks, processor time of the run: ${cpu_ms} ms"
awk -v i="$idle" -v p="$peak" -v a="$after_check" -v l="$later" -v s="$AFTER" -v h="$hwm_idle" \
  -v ia="$idle_anon" -v la="$later_anon" 'BEGIN {
  printf "RSS idle                 %7d KiB  (peak before the check %d KiB)\n", i, h
  printf "RSS peak of the check    %7d KiB  idle %+8.1f MB\n", p, (p - i) / 1024
  printf "RSS when it is stored    %7d KiB  idle %+8.1f MB\n", a, (a - i) / 1024
  printf "RSS %d s later           %7d KiB  idle %+8.1f MB\n", s, l, (l - i) / 1024
  printf "  of which the heap and other anonymous memory %+.1f MB, pages of files (code, fonts) %+.1f MB\n", (la - ia) / 1024, ((l - la) - (i - ia)) / 1024
}'
