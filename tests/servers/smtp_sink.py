#!/usr/bin/python3
"""SMTP server on 127.0.0.1 that records what it receives, for the send tests.

Listens on free ports, one per profile, prints one line
"PORTS plain=<n> starttls=<n> implicit=<n> plainonly=<n> cramonly=<n> utf8=<n>" on stdout,
then serves until stdin closes (the test that started it ended) or
--lifetime seconds have passed.

Profiles:
  plain      no TLS; AUTH LOGIN and PLAIN offered in clear
  starttls   STARTTLS offered; AUTH (LOGIN, PLAIN) only once TLS is on
  implicit   TLS from the first byte; AUTH LOGIN and PLAIN
  plainonly  no TLS; AUTH PLAIN only
  cramonly   no TLS; the AUTH extension lists CRAM-MD5 alone (LOGIN and PLAIN
             still work when a client tries them, so that a try is recorded)
  utf8       no TLS; SMTPUTF8 offered (the others refuse commands beyond ASCII)

Refusals, on every profile: a sender whose local part begins with "refuse" is
refused at MAIL FROM (553), such a recipient at RCPT TO (550), and a message
holding a header line "X-Refuse: data" after DATA (554). Only --user with
--password logs in; any other pair is refused (535).

Records, in --record (a folder): events.txt, one line per event, fields
separated by tabs, written before the reply that ends the step:
  login <profile> <mechanism> <user> <password> <tls 0|1>
  message <profile> <n> <sender> <recipients, space-separated> <tls 0|1> <user or ->
          <MAIL FROM parameters, space-separated>
and the content of message n, as received (CR LF line ends, dots unstuffed),
in <n>.eml.
"""
import argparse
import asyncio
import logging
import os
import ssl
import sys
import threading
import time

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def is_tls(server):
    transport = server.transport
    return transport is not None and transport.get_extra_info("ssl_object") is not None


class Recorder:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0
        self.lock = threading.Lock()

    def event(self, fields):
        line = "\t".join(str(f).replace("\t", " ").replace("\n", " ").replace("\r", " ")
                         for f in fields)
        with self.lock:
            with open(os.path.join(self.folder, "events.txt"), "a", encoding="utf-8",
                      errors="surrogateescape") as f:
                f.write(line + "\n")

    def message(self, profile, envelope, tls, user):
        with self.lock:
            self.count += 1
            n = self.count
        with open(os.path.join(self.folder, "%d.eml" % n), "wb") as f:
            f.write(envelope.original_content or envelope.content or b"")
        self.event(["message", profile, n, envelope.mail_from, " ".join(envelope.rcpt_tos),
                    1 if tls else 0, user or "-", " ".join(envelope.mail_options)])


def refused(address):
    return (address or "").lower().startswith("refuse")


class Handler:
    def __init__(self, profile, recorder):
        self.profile = profile
        self.recorder = recorder

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if refused(address):
            return "553 5.7.1 Sender refused"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if refused(address):
            return "550 5.1.1 Recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        content = envelope.original_content or envelope.content or b""
        header = content.split(b"\r\n\r\n", 1)[0]
        if b"\r\nX-Refuse: data" in b"\r\n" + header:
            return "554 5.6.0 Content refused"
        user = None
        if session.authenticated and isinstance(session.auth_data, LoginPassword):
            user = session.auth_data.login.decode("utf-8", "surrogateescape")
        self.recorder.message(self.profile, envelope, is_tls(server), user)
        return "250 OK queued"


class CramOnlyHandler(Handler):
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        return [("250-AUTH CRAM-MD5" if r.startswith("250-AUTH ") else r) for r in responses]


def make_authenticator(profile, recorder, user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        login = auth_data.login.decode("utf-8", "surrogateescape")
        secret = auth_data.password.decode("utf-8", "surrogateescape")
        recorder.event(["login", profile, mechanism, login, secret, 1 if is_tls(server) else 0])
        ok = login == user and secret == password
        return AuthResult(success=ok, handled=False, auth_data=auth_data)
    return authenticate


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--user", default="ann")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--lifetime", type=float, default=600)
    args = parser.parse_args()

    # Expected failures (refused TLS handshakes, deprecation notes) are not news.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    logging.getLogger("asyncio").setLevel(logging.CRITICAL)

    recorder = Recorder(args.record)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    def factory(profile):
        def make():
            auth = make_authenticator(profile, recorder, args.user, args.password)
            options = dict(hostname="sink.test", authenticator=auth, loop=loop,
                           data_size_limit=64 * 1024 * 1024, timeout=60)
            if profile == "starttls":
                return SMTP(Handler(profile, recorder), tls_context=context,
                            auth_require_tls=True, **options)
            if profile == "implicit":
                return SMTP(Handler(profile, recorder), auth_require_tls=False, **options)
            if profile == "plainonly":
                return SMTP(Handler(profile, recorder), auth_require_tls=False,
                            auth_exclude_mechanism=["LOGIN"], **options)
            if profile == "utf8":
                return SMTP(Handler(profile, recorder), auth_require_tls=False,
                            enable_SMTPUTF8=True, **options)
            if profile == "cramonly":
                return SMTP(CramOnlyHandler(profile, recorder), auth_require_tls=False,
                            **options)
            return SMTP(Handler(profile, recorder), auth_require_tls=False, **options)
        return make

    ports = []
    servers = []
    for profile in ("plain", "starttls", "implicit", "plainonly", "cramonly", "utf8"):
        server = loop.run_until_complete(loop.create_server(
            factory(profile), host="127.0.0.1", port=0,
            ssl=context if profile == "implicit" else None))
        servers.append(server)
        ports.append("%s=%d" % (profile, server.sockets[0].getsockname()[1]))
    sys.stdout.write("PORTS " + " ".join(ports) + "\n")
    sys.stdout.flush()

    def watch_stdin():
        try:
            sys.stdin.buffer.read()
        except OSError:
            pass
        loop.call_soon_threadsafe(loop.stop)

    threading.Thread(target=watch_stdin, daemon=True).start()
    loop.call_later(args.lifetime, loop.stop)
    loop.run_forever()
    for server in servers:
        server.close()


if __name__ == "__main__":
    main()
