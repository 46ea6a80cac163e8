#!/usr/bin/python3
"""Fills a Maildir with n small messages. Usage: make_maildir.py folder n"""
import os
import sys

folder, count = sys.argv[1], int(sys.argv[2])
for sub in ("cur", "new", "tmp"):
    os.makedirs(os.path.join(folder, sub), exist_ok=True)
body = "".join("Line %d of the body of a test message.\r\n" % i for i in range(20))
for n in range(1, count + 1):
    text = ("From: Sender %d <sender%d@example.org>\r\n"
            "To: user@example.org\r\n"
            "Subject: Test message number %d\r\n"
            "Date: Tue, 05 Mar 2024 14:07:09 +0000\r\n"
            "Message-ID: <%d@example.org>\r\n"
            "Content-Type: text/plain; charset=us-ascii\r\n"
            "\r\n" % (n, n, n, n)) + body
    with open(os.path.join(folder, "cur", "%010d.msg:2," % n), "w", newline="") as f:
        f.write(text)
