#!/usr/bin/env bash
# First and second check of a POP3 mailbox on a local Dovecot, ours against a
# floor client (bench/pop3_check_floor.py: one command at a time over a buffered
# socket, storing nothing), plain, over TLS and through a proxy that adds
# 20 ms of round-trip time. Prints ours/floor for each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
driver=${OSTREL_BENCH_DIR:-$root/build-bench}/bench/bench_pop3_check
[ -x "$driver" ] || { echo "pop3_check: $driver not built"; exit 1; }
BIG=${OSTREL_BENCH_MESSAGES:-10000}
SMALL=${OSTREL_BENCH_DELAYED_MESSAGES:-300}

. "$root/bench/lib/mail_setup.sh"

make_run_certs

mailuser=dovecot
uid=$(id -u "$mailuser")
gid=$(id -g "$mailuser")
for u in big small; do
  mkdir -p "$work/home/$u"
done
/usr/bin/python3 "$root/bench/make_maildir.py" "$work/home/big/Maildir" "$BIG"
/usr/bin/python3 "$root/bench/make_maildir.py" "$work/home/small/Maildir" "$SMALL"
chown -R "$uid:$gid" "$work/home"
printf 'big:{PLAIN}benchpw\nsmall:{PLAIN}benchpw\n' >"$work/passwd"
mkdir -p "$work/run" "$work/state"

port=$(free_port)
tlsport=$(free_port)
proxyport=$(free_port)
cat >"$work/dovecot.conf" <<CONF
$(dovecot_server_conf "pop3" yes)
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = $port
  }
  inet_listener pop3s {
    address = 127.0.0.1
    port = $tlsport
    ssl = yes
  }
}
$(dovecot_stats_conf)
pop3_uidl_format = %08Xu%08Xv
CONF
dovecot -c "$work/dovecot.conf"
for _ in $(seq 50); do
  /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
  sleep 0.1
done

coproc PROXY { exec /usr/bin/python3 "$root/bench/pop3_check_proxy.py" "$proxyport" "$port" 20; }
pids+=("$PROXY_PID")
read -r _ <&"${PROXY[0]}"

floor() { /usr/bin/python3 "$root/bench/pop3_check_floor.py" "$@" | cut -d' ' -f1; }
# Dovecot indexes the mailboxes at their first opening; that cost belongs to neither side.
floor 127.0.0.1 "$port" big benchpw second - "$work/ca.pem" >/dev/null
floor 127.0.0.1 "$port" small benchpw second - "$work/ca.pem" >/dev/null

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
floor3() { for _ in 1 2 3; do floor "$@"; done | median; }
# Without SSL both sides take the STLS the server offers.
f_first=$(floor3 127.0.0.1 "$port" big benchpw first - "$work/ca.pem")
f_tls=$(floor3 127.0.0.1 "$tlsport" big benchpw first "$work/ca.pem")
f_second=$(floor3 127.0.0.1 "$port" big benchpw second - "$work/ca.pem")
f_delay=$(floor 127.0.0.1 "$proxyport" small benchpw first - "$work/ca.pem")

export OSTREL_BENCH_POP3_PORT=$port OSTREL_BENCH_POP3S_PORT=$tlsport
export OSTREL_BENCH_PROXY_PORT=$proxyport OSTREL_BENCH_CAFILE=$work/ca.pem
export OSTREL_BENCH_PASSWORD=benchpw
${OSTREL_BENCH_WRAP:-} "$driver" --benchmark_filter=${OSTREL_BENCH_FILTER:-.} --benchmark_out="$work/ours.json" --benchmark_out_format=json >/dev/null 2>&1

/usr/bin/python3 - "$work/ours.json" "$f_first" "$f_tls" "$f_second" "$f_delay" "$BIG" "$SMALL" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
floors = dict(zip(["first_plain", "first_tls", "second_plain", "first_delayed"],
                  map(float, sys.argv[2:6])))
big, small = sys.argv[6], sys.argv[7]
labels = {"first_plain": "first check, %s messages, clear start + STLS" % big,
          "first_tls": "first check, %s messages, TLS" % big,
          "second_plain": "second check (nothing new), %s messages, STLS" % big,
          "first_delayed": "first check, %s messages, STLS, +20 ms round trip" % small}
peak = None
for b in data["benchmarks"]:
    name = b["name"].split("/")[0].replace("BM_", "")
    if name not in floors:
        continue
    ours = b["real_time"] / 1000.0  # ms -> s
    peak = b.get("peak_rss_MB", peak)
    print("%-48s ours %8.3f s  floor %8.3f s  ours/floor %.2f" %
          (labels[name], ours, floors[name], ours / floors[name]))
if peak is not None:
    print("peak memory of the benchmark process (getrusage): %.1f MB" % peak)
PY
