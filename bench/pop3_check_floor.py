#!/usr/bin/python3
"""The floor of a POP3 check: the exchange a check needs, one command at a
time, over a buffered raw socket, storing nothing. Prints the seconds taken,
the number of messages and the CPU seconds taken.

Usage: pop3_check_floor.py host port user password first|second [cafile|-] [stls-cafile]
  first:  USER, PASS, UIDL, then TOP n 0 and LIST n for every message, QUIT
  second: USER, PASS, UIDL, QUIT (nothing new)
With cafile the connection is TLS from the first byte, verified against it;
without, STLS is used when the server offers it, as our client does.
"""
import socket
import ssl
import sys
import time


def main():
    host, port, user, password, mode = sys.argv[1:6]
    cafile = sys.argv[6] if len(sys.argv) > 6 and sys.argv[6] != "-" else None
    starttls_ca = sys.argv[7] if len(sys.argv) > 7 else None
    start = time.perf_counter()
    cpu_start = time.process_time()
    sock = socket.create_connection((host, int(port)), timeout=60)
    if cafile:
        ctx = ssl.create_default_context(cafile=cafile)
        sock = ctx.wrap_socket(sock, server_hostname=host)
    reader = sock.makefile("rb", buffering=65536)

    def status():
        line = reader.readline()
        if not line.startswith(b"+OK"):
            raise SystemExit("server said: %r" % line)
        return line

    def multiline():
        lines = []
        while True:
            line = reader.readline()
            if line == b".\r\n":
                return lines
            if not line:
                raise SystemExit("connection closed")
            lines.append(line)

    def command(text):
        sock.sendall(text.encode() + b"\r\n")
        return status()

    status()
    command("CAPA")
    caps = multiline()
    if not cafile and b"STLS\r\n" in caps:
        command("STLS")
        ctx = ssl.create_default_context(cafile=starttls_ca)
        sock = ctx.wrap_socket(sock, server_hostname=host)
        reader = sock.makefile("rb", buffering=65536)
        command("CAPA")
        multiline()
    command("USER " + user)
    command("PASS " + password)
    command("UIDL")
    count = len(multiline())
    if mode == "first":
        for n in range(1, count + 1):
            command("TOP %d 0" % n)
            multiline()
            command("LIST %d" % n)
    command("QUIT")
    sock.close()
    print("%.6f %d %.6f" % (time.perf_counter() - start, count,
                            time.process_time() - cpu_start))


if __name__ == "__main__":
    main()
