#!/usr/bin/python3
"""The floor of a POP3 header check: the plain exchange, one command at a
time, each reply read before the next command (greeting, CAPA, USER, PASS,
UIDL, then TOP n 0 and LIST n for every message, QUIT), in clear.

  pop3_floor.py --port PORT --user U --password P [--repeat 3]

Prints the median wall time of one whole session in seconds.
"""

import argparse
import socket
import statistics
import sys
import time

TIMEOUT = 60


def status(f):
    line = f.readline(1 << 20)
    if not line.startswith(b"+OK"):
        raise RuntimeError(f"server said {line[:80]!r}")
    return line


def multiline(f):
    lines = []
    for _ in range(10_000_000):
        line = f.readline(1 << 20)
        if not line:
            raise RuntimeError("connection closed")
        if line in (b".\r\n", b".\n"):
            return lines
        lines.append(line)
    raise RuntimeError("reply too long")


def session(port, user, password):
    with socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT) as s:
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        f = s.makefile("rb")

        def command(text):
            s.sendall(text.encode() + b"\r\n")
            return status(f)

        status(f)
        command("CAPA")
        multiline(f)
        command(f"USER {user}")
        command(f"PASS {password}")
        command("UIDL")
        numbers = [int(l.split()[0]) for l in multiline(f)]
        for n in numbers:
            command(f"TOP {n} 0")
            multiline(f)
            command(f"LIST {n}")
        command("QUIT")
        return len(numbers)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--repeat", type=int, default=3)
    a = p.parse_args()
    times = []
    count = 0
    for _ in range(max(1, min(a.repeat, 100))):
        start = time.monotonic()
        count = session(a.port, a.user, a.password)
        times.append(time.monotonic() - start)
    print(f"{statistics.median(times):.6f} {count}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
