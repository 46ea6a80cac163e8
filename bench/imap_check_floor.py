#!/usr/bin/python3
"""The floors of a first IMAP check of INBOX, over a buffered raw socket,
storing nothing. Prints the seconds taken, the number of messages and
the CPU seconds taken.

Usage: imap_check_floor.py host port user password limit|each|second [cafile|-] [starttls-cafile]
  limit:  LOGIN, SELECT INBOX, then every identifier, size and header with
          one "UID FETCH 1:* (UID RFC822.SIZE RFC822.HEADER)", LOGOUT
  each:   the one-command-per-message exchange: LOGIN, CAPABILITY, LIST,
          SELECT INBOX, "FETCH i (UID)" for every message, then
          "UID FETCH u (RFC822.HEADER)" and "UID FETCH u (RFC822.SIZE)" for
          each, LOGOUT
  second: LOGIN, SELECT INBOX, "FETCH 1:n (UID)", LOGOUT (nothing new)
  ours:   our client's exchange: LOGIN, CAPABILITY, LIST, SELECT INBOX,
          "FETCH 1:n (UID)", then "UID FETCH <set> (RFC822.HEADER RFC822.SIZE)"
          for batches of 1000 identifiers, two batches in flight, LOGOUT
With cafile the connection is TLS from the first byte, verified against it;
without, STARTTLS is used when the server offers it, as our client does.
"""
import re
import socket
import ssl
import sys
import time

BATCH = 1000
LITERAL = re.compile(rb"\{(\d+)\+?\}\r\n$")


def uid_set(uids):
    """"1:3,7" for identifiers in ascending order, runs joined."""
    runs = []
    for u in uids:
        if runs and runs[-1][1] + 1 == u:
            runs[-1][1] = u
        else:
            runs.append([u, u])
    return ",".join(str(a) if a == b else "%d:%d" % (a, b) for a, b in runs)


def main():
    host, port, user, password, mode = sys.argv[1:6]
    cafile = sys.argv[6] if len(sys.argv) > 6 and sys.argv[6] != "-" else None
    starttls_ca = sys.argv[7] if len(sys.argv) > 7 else None
    start = time.perf_counter()
    cpu_start = time.process_time()
    sock = socket.create_connection((host, int(port)), timeout=120)
    if cafile:
        ctx = ssl.create_default_context(cafile=cafile)
        sock = ctx.wrap_socket(sock, server_hostname=host)
    state = {"sock": sock, "reader": sock.makefile("rb", buffering=65536), "tag": 0}

    def response():
        """One response, literals included, as a list of byte strings."""
        parts = []
        reader = state["reader"]
        while True:
            line = reader.readline()
            if not line:
                raise SystemExit("connection closed")
            parts.append(line)
            m = LITERAL.search(line)
            if not m:
                return parts
            parts.append(reader.read(int(m.group(1))))

    def command(text, on_data=None):
        state["tag"] += 1
        tag = b"C%d" % state["tag"]
        state["sock"].sendall(tag + b" " + text.encode() + b"\r\n")
        while True:
            parts = response()
            if parts[0].startswith(tag + b" "):
                if not parts[0].startswith(tag + b" OK"):
                    raise SystemExit("server said: %r" % parts[0])
                return
            if on_data:
                on_data(parts)

    def wait_for(tag):
        while True:
            parts = response()
            if parts[0].startswith(tag + b" "):
                return

    greeting = response()[0]
    if not greeting.startswith(b"* OK"):
        raise SystemExit("server said: %r" % greeting)
    caps = []
    command("CAPABILITY", lambda p: caps.append(p[0]))
    if not cafile and any(b" STARTTLS" in c for c in caps):
        command("STARTTLS")
        ctx = ssl.create_default_context(cafile=starttls_ca)
        state["sock"] = ctx.wrap_socket(state["sock"], server_hostname=host)
        state["reader"] = state["sock"].makefile("rb", buffering=65536)
        command("CAPABILITY")
    command('LOGIN "%s" "%s"' % (user, password))
    exists = [0]

    def on_select(parts):
        m = re.match(rb"\* (\d+) EXISTS", parts[0])
        if m:
            exists[0] = int(m.group(1))

    uids = []

    def on_uid(parts):
        m = re.search(rb"UID (\d+)", parts[0])
        if m:
            uids.append(int(m.group(1)))

    if mode == "limit":
        command('SELECT "INBOX"', on_select)
        command("UID FETCH 1:* (UID RFC822.SIZE RFC822.HEADER)", on_uid)
    elif mode == "each":
        command("CAPABILITY")
        command('LIST "" "*"')
        command('SELECT "INBOX"', on_select)
        for i in range(1, exists[0] + 1):
            command("FETCH %d (UID)" % i, on_uid)
        for u in list(uids):
            command("UID FETCH %d (RFC822.HEADER)" % u)
            command("UID FETCH %d (RFC822.SIZE)" % u)
    elif mode == "ours":
        command("CAPABILITY")
        command('LIST "" "*"')
        command('SELECT "INBOX"', on_select)
        if exists[0]:
            command("FETCH 1:%d (UID)" % exists[0], on_uid)
        batches = [uids[i:i + 500] for i in range(0, len(uids), BATCH)]
        tags = []
        for i, batch in enumerate(batches):
            state["tag"] += 1
            tag = b"C%d" % state["tag"]
            text = "UID FETCH %s (RFC822.HEADER RFC822.SIZE)" % uid_set(batch)
            state["sock"].sendall(tag + b" " + text.encode() + b"\r\n")
            tags.append(tag)
            if i >= 1:
                wait_for(tags.pop(0))
        for tag in tags:
            wait_for(tag)
    else:
        command('SELECT "INBOX"', on_select)
        if exists[0]:
            command("FETCH 1:%d (UID)" % exists[0], on_uid)
    command("LOGOUT")
    state["sock"].close()
    print("%.6f %d %.6f" % (time.perf_counter() - start, len(uids),
                            time.process_time() - cpu_start))


if __name__ == "__main__":
    main()
