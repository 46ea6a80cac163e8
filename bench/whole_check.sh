#!/usr/bin/env bash
# A whole check task with nothing new: five POP3 and five IMAP accounts of 50
# messages on a local Dovecot (clear start + STLS/STARTTLS, a CA made for
# this run) and ten feeds of 50 items from the tests' HTTP server (ETag and
# Last-Modified, so every answer is a 304), against the sum of each account's
# floor: bench/pop3_check_floor.py and bench/imap_check_floor.py in their
# second-check modes, and a plain libcurl conditional GET per feed. Prints
# ours/sum-of-floors for wall time, CPU time and system calls, median and
# spread of five runs, with the load beside them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
driver=${OSTREL_BENCH_DIR:-$root/build-bench}/bench/bench_whole_check
[ -x "$driver" ] || { echo "whole_check: $driver not built"; exit 1; }
command -v strace >/dev/null || { echo "whole_check: needs strace"; exit 1; }
RUNS=${OSTREL_BENCH_RUNS:-5}
MESSAGES=50

. "$root/bench/lib/mail_setup.sh"

make_run_certs

mailuser=dovecot
uid=$(id -u "$mailuser")
gid=$(id -g "$mailuser")
users="p1 p2 p3 p4 p5 i1 i2 i3 i4 i5"
: >"$work/passwd"
for u in $users; do
  mkdir -p "$work/home/$u"
  /usr/bin/python3 "$root/bench/make_maildir.py" "$work/home/$u/Maildir" "$MESSAGES"
  printf '%s:{PLAIN}benchpw\n' "$u" >>"$work/passwd"
done
chown -R "$uid:$gid" "$work/home"
mkdir -p "$work/run" "$work/state"

pop3port=$(free_port)
imapport=$(free_port)
cat >"$work/dovecot.conf" <<CONF
$(dovecot_server_conf "pop3 imap" yes)
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = $pop3port
  }
  inet_listener pop3s {
    port = 0
  }
}
service imap-login {
  inet_listener imap {
    address = 127.0.0.1
    port = $imapport
  }
  inet_listener imaps {
    port = 0
  }
}
$(dovecot_stats_conf)
pop3_uidl_format = %08Xu%08Xv
CONF
dovecot -c "$work/dovecot.conf"
for p in "$pop3port" "$imapport"; do
  for _ in $(seq 50); do
    /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $p), 1)" 2>/dev/null && break
    sleep 0.1
  done
done

"$driver" feeds "$work/feeds"
# The tests' HTTP server, with the listen backlog of a real one.
coproc FEEDS { exec /usr/bin/python3 "$root/bench/feed_server_backlog.py" --root "$work/feeds" --lifetime 3600; }
pids+=("$FEEDS_PID")
read -r _ feedport <&"${FEEDS[0]}"

export OSTREL_SOURCE_DIR=$root
export OSTREL_BENCH_POP3_PORT=$pop3port OSTREL_BENCH_IMAP_PORT=$imapport
export OSTREL_BENCH_FEED_PORT=$feedport OSTREL_BENCH_CAFILE=$work/ca.pem
export OSTREL_BENCH_PASSWORD=benchpw

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
# Wall and CPU time: the floors and ours in turn, run by run.
"$driver" timed "$RUNS" "$work/data" >"$work/timed.txt"

# System calls, counted apart from the timing (strace slows what it traces):
# ours and the feeds' floor between the driver's marks, each mail floor from
# its first socket to the line it prints (the interpreter's start and end are
# no part of a floor). The servers are other processes, never traced.
strace -f -qq -o "$work/ours.trace" "$driver" marked "$RUNS" "$work/data2" >/dev/null
for r in $(seq "$RUNS"); do
  for u in $users; do
    case $u in
      p*) script=pop3_check_floor.py port=$pop3port ;;
      i*) script=imap_check_floor.py port=$imapport ;;
    esac
    strace -f -qq -o "$work/floor-$r-$u.trace" /usr/bin/python3 "$root/bench/$script" 127.0.0.1 \
      "$port" "$u" benchpw second - "$work/ca.pem" >/dev/null
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

/usr/bin/python3 - "$work" "$RUNS" "$users" "$load_before" "$load_after" "$(nproc)" <<'PY'
import collections, re, sys
work, nruns, users, load_before, load_after, cpus = sys.argv[1:7]

runs = []
for line in open(work + "/timed.txt"):
    f = line.split()
    if f and f[0] == "run":
        runs.append({"floor_wall": float(f[3]), "floor_cpu": float(f[4]),
                     "mail_wall": float(f[6]), "feeds_wall": float(f[8]),
                     "ours_wall": float(f[10]), "ours_cpu": float(f[11])})
if not runs:
    sys.exit("whole_check: the driver gave no runs:\n" + open(work + "/timed.txt").read())

LINE = re.compile(r"^\d+\s+(\w+)\(")


def call(line):
    """The name of the call a trace line starts, or None for the end of one
    that started earlier, an exit or a signal."""
    m = LINE.match(line)
    return m.group(1) if m and "resumed>" not in line else None


# Our calls and the feeds' floor's, segment by segment between the marks.
segments = {"ours": [], "feeds": []}
by_name = {"ours": collections.Counter(), "floors": collections.Counter()}
current, n = None, 0
for line in open(work + "/ours.trace"):
    m = re.search(r"/ostrel-whole-check-mark/(\w+)-(begin|end)", line)
    if m:
        if m.group(2) == "begin":
            current, n = m.group(1), 0
        else:
            segments[m.group(1)].append(n)
            current = None
        continue
    name = call(line)
    if current and name:
        n += 1
        by_name["ours" if current == "ours" else "floors"][name] += 1

# Each mail floor from its first socket to the line it prints.
mail_calls = []
for r in range(1, int(nruns) + 1):
    total = 0
    for u in users.split():
        on = False
        for line in open("%s/floor-%d-%s.trace" % (work, r, u)):
            name = call(line)
            on = on or name == "socket" and "AF_INET" in line
            if on and name:
                total += 1
                by_name["floors"][name] += 1
                if name == "write" and re.search(r"write\(1, ", line):
                    break
    mail_calls.append(total)
floor_calls = [a + b for a, b in zip(mail_calls, segments["feeds"])]


def median(v):
    s = sorted(v)
    return s[len(s) // 2]


def row(label, ours, floor, unit, fmt):
    ratios = [a / b for a, b in zip(ours, floor)]
    print("%-22s ours %s  floors %s  ours/floors %.2f (spread %.2f-%.2f)" %
          (label, fmt % median(ours) + unit, fmt % median(floor) + unit, median(ratios),
           min(ratios), max(ratios)))


print("whole check, nothing new: 5 POP3 + 5 IMAP accounts of 50 messages (STLS/STARTTLS),")
print("10 feeds of 50 items (all 304), one check task; floors summed over the 20 accounts;")
print("median of %d runs, spread of the ratio over the runs" % len(runs))
row("wall time", [r["ours_wall"] * 1000 for r in runs], [r["floor_wall"] * 1000 for r in runs],
    " ms", "%8.1f")
row("CPU time", [r["ours_cpu"] * 1000 for r in runs], [r["floor_cpu"] * 1000 for r in runs],
    " ms", "%8.1f")
row("system calls", segments["ours"], floor_calls, "   ", "%8d")
print("  floors' wall: mail %.1f ms (10 Python clients), feeds %.1f ms (libcurl)" %
      (median([r["mail_wall"] for r in runs]) * 1000,
       median([r["feeds_wall"] for r in runs]) * 1000))
print("  floors' calls: mail %d, feeds %d" % (median(mail_calls), median(segments["feeds"])))
for side in ("ours", "floors"):
    top = by_name[side].most_common(10)
    print("  %s, calls a check: " % side +
          ", ".join("%s %d" % (k, round(v / len(segments["ours"]))) for k, v in top))
print("load average (1/5/15 min) before %s, after %s, on %s CPUs" % (load_before, load_after, cpus))
PY
