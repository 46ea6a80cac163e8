#!/usr/bin/env bash
# First check of an IMAP INBOX of 10,000 messages on a local Dovecot, ours
# against the limit client (bench/imap_check_floor.py limit: every identifier,
# size and header in one batched UID FETCH over a buffered raw socket, storing
# nothing) and against the one-command-per-message exchange as a second
# floor; clear start + STARTTLS, TLS from the first byte, and through a proxy
# that holds every chunk 20 ms in each direction. Prints ours/limit and
# ours/floor for each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
driver=${OSTREL_BENCH_DIR:-$root/build-bench}/bench/bench_imap_check
[ -x "$driver" ] || { echo "imap_check: $driver not built"; exit 1; }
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
cat >"$work/dovecot.conf" <<CONF
$(dovecot_server_conf "imap" yes)
service imap-login {
  inet_listener imap {
    address = 127.0.0.1
    port = $port
  }
  inet_listener imaps {
    address = 127.0.0.1
    port = $tlsport
    ssl = yes
  }
}
$(dovecot_stats_conf)
CONF
dovecot -c "$work/dovecot.conf"
for _ in $(seq 50); do
  /usr/bin/python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null && break
  sleep 0.1
done

/usr/bin/python3 "$root/bench/delay_proxy.py" --target "$port" --delay-ms 20 \
  --port-file "$work/proxy.port" --max-seconds 3600 >/dev/null &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$work/proxy.port" ] && break
  sleep 0.05
done
proxyport=$(cat "$work/proxy.port")

floor() { /usr/bin/python3 "$root/bench/imap_check_floor.py" "$@" | cut -d' ' -f1; }
# Dovecot indexes the mailboxes at their first opening; that cost belongs to neither side.
floor 127.0.0.1 "$port" big benchpw second - "$work/ca.pem" >/dev/null
floor 127.0.0.1 "$port" small benchpw second - "$work/ca.pem" >/dev/null

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
floor3() { for _ in 1 2 3; do floor "$@"; done | median; }
# Without SSL both sides take the STARTTLS the server offers.
l_first=$(floor3 127.0.0.1 "$port" big benchpw limit - "$work/ca.pem")
l_tls=$(floor3 127.0.0.1 "$tlsport" big benchpw limit "$work/ca.pem")
l_second=$(floor3 127.0.0.1 "$port" big benchpw second - "$work/ca.pem")
l_delay=$(floor 127.0.0.1 "$proxyport" small benchpw limit - "$work/ca.pem")
o_first=$(floor3 127.0.0.1 "$port" big benchpw ours - "$work/ca.pem")
o_tls=$(floor3 127.0.0.1 "$tlsport" big benchpw ours "$work/ca.pem")
e_first=$(floor 127.0.0.1 "$port" big benchpw each - "$work/ca.pem")
e_tls=$(floor 127.0.0.1 "$tlsport" big benchpw each "$work/ca.pem")
e_delay=$(floor 127.0.0.1 "$proxyport" small benchpw each - "$work/ca.pem")

export OSTREL_BENCH_IMAP_PORT=$port OSTREL_BENCH_IMAPS_PORT=$tlsport
export OSTREL_BENCH_PROXY_PORT=$proxyport OSTREL_BENCH_CAFILE=$work/ca.pem
export OSTREL_BENCH_PASSWORD=benchpw
${OSTREL_BENCH_WRAP:-} "$driver" --benchmark_filter=${OSTREL_BENCH_FILTER:-.} --benchmark_out="$work/ours.json" --benchmark_out_format=json >/dev/null 2>&1

/usr/bin/python3 - "$work/ours.json" "$BIG" "$SMALL" "$l_first" "$l_tls" "$l_second" "$l_delay" \
  "$e_first" "$e_tls" "-" "$e_delay" "$o_first" "$o_tls" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
big, small = sys.argv[2], sys.argv[3]
names = ["first_plain", "first_tls", "second_plain", "first_delayed"]
limits = dict(zip(names, sys.argv[4:8]))
each = dict(zip(names, sys.argv[8:12]))
# Our client alone (nothing parsed or stored) against the same limit.
limits["client_plain"], limits["client_tls"] = limits["first_plain"], limits["first_tls"]
each["client_plain"], each["client_tls"] = each["first_plain"], each["first_tls"]
# Our exchange (identifiers first, then pipelined batches) replayed by the raw client.
same = {"client_plain": float(sys.argv[12]), "client_tls": float(sys.argv[13])}
labels = {"first_plain": "first check, %s messages, clear start + STARTTLS" % big,
          "first_tls": "first check, %s messages, TLS" % big,
          "second_plain": "second check (nothing new), %s messages, STARTTLS" % big,
          "first_delayed": "first check, %s messages, STARTTLS, +20 ms each way" % small,
          "client_plain": "  its exchange alone (no parse, no store), STARTTLS",
          "client_tls": "  its exchange alone (no parse, no store), TLS"}
peak = None
order = ["first_plain", "client_plain", "first_tls", "client_tls", "second_plain",
         "first_delayed"]
rank = lambda b: order.index(b["name"].split("/")[0].replace("BM_", "")) \
    if b["name"].split("/")[0].replace("BM_", "") in order else len(order)
for b in sorted(data["benchmarks"], key=rank):
    name = b["name"].split("/")[0].replace("BM_", "")
    if name not in limits:
        continue
    ours = b["real_time"] / 1000.0  # ms -> s
    peak = b.get("peak_rss_MB", peak)
    line = "%-52s ours %8.3f s  limit %8.3f s  ours/limit %.2f" % (
        labels[name], ours, float(limits[name]), ours / float(limits[name]))
    if each[name] != "-":
        line += "  | one command per message %8.3f s  ours/that %.2f" % (
            float(each[name]), ours / float(each[name]))
    if name in same:
        line += "\n    the same exchange over the raw socket %8.3f s  ours/that %.2f" % (
            same[name], ours / same[name])
    print(line)
if peak is not None:
    print("peak memory of the benchmark process (getrusage): %.1f MB" % peak)
PY
