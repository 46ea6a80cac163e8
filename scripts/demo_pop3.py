#!/usr/bin/python3
"""A tiny POP3 server on 127.0.0.1 holding two messages, for the screenshot
script: enough for a check to find new mail. Prints its port, serves
connections until stdin closes or 120 s pass."""
import socket
import sys
import threading

MESSAGES = [
    b"From: Anna Example <anna@example.org>\r\nSubject: Lunch on Friday?\r\n"
    b"Date: Tue, 15 Dec 2026 09:12:00 +0000\r\nMessage-ID: <1@example.org>\r\n\r\nHi!\r\n",
    b"From: Build robot <ci@example.org>\r\nSubject: Nightly build passed\r\n"
    b"Date: Tue, 15 Dec 2026 06:00:00 +0000\r\nMessage-ID: <2@example.org>\r\n\r\nAll green.\r\n",
]


def serve(conn):
    f = conn.makefile("rwb", buffering=0)
    f.write(b"+OK demo ready\r\n")
    for raw in f:
        cmd = raw.strip().split(b" ")
        verb = cmd[0].upper()
        if verb == b"CAPA":
            f.write(b"+OK\r\nUSER\r\nUIDL\r\nTOP\r\n.\r\n")
        elif verb in (b"USER", b"PASS"):
            f.write(b"+OK\r\n")
        elif verb == b"UIDL":
            f.write(b"+OK\r\n" + b"".join(b"%d demo-%d\r\n" % (i + 1, i + 1)
                                          for i in range(len(MESSAGES))) + b".\r\n")
        elif verb == b"TOP":
            head = MESSAGES[int(cmd[1]) - 1].split(b"\r\n\r\n")[0]
            f.write(b"+OK\r\n" + head + b"\r\n\r\n.\r\n")
        elif verb == b"LIST":
            f.write(b"+OK %s %d\r\n" % (cmd[1], len(MESSAGES[int(cmd[1]) - 1])))
        elif verb == b"QUIT":
            f.write(b"+OK bye\r\n")
            break
        else:
            f.write(b"-ERR unknown\r\n")
    conn.close()


server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(5)
server.settimeout(120)
print(server.getsockname()[1], flush=True)
threading.Thread(target=lambda: (sys.stdin.read(), server.close()), daemon=True).start()
try:
    while True:
        c, _ = server.accept()
        threading.Thread(target=serve, args=(c,), daemon=True).start()
except OSError:
    pass
