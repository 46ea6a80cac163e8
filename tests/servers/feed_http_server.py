#!/usr/bin/python3
"""HTTP(S) server on 127.0.0.1 for the feed tests.

Binds a free port, prints "PORT <n>" on stdout, then serves until stdin
closes (the test that started it ended) or --lifetime seconds have passed.

  /feeds/<name>          the file <root>/<name> as application/xml
  /redirect/<n>/<name>   n redirections (302), then /feeds/<name>
  /moved/<code>/<path>   one redirection with that status (301, 308, ...) to /<path>
  /loop                  redirects to itself, forever
  /to-file               redirects to file:///etc/passwd
  /status/<code>         an empty reply with that status
  /slow/<seconds>        waits (at most 30 s), then sends a small feed
  /endless               a body without end (bounded at 512 MB and 60 s)
  /agent                 the request's User-Agent as text/plain
  /goto?to=<address>     redirects (302) to that address
  /pictures/<name>       the file <root>/<name> with the type its name suggests
  /slow/<seconds>/<name> waits (at most 30 s), then sends /pictures/<name>
  /big/<megabytes>       a body of that size (its length announced), a PNG
                         signature followed by zeros, sent as it is read
  /requests              the paths asked for so far (this one excluded), a line each
  /cond/<name>           /feeds/<name> with an ETag and a Last-Modified (the
                         file's time); 304 when If-None-Match holds the ETag
                         or, without it, If-Modified-Since is not older
  /etag/<name>, /lastmod/<name>   the same with only that validator
  /gzip/<name>           /feeds/<name>, gzip-coded when Accept-Encoding allows
  /bomb/<megabytes>      that many zero bytes, gzip-coded (a few KB on the wire)
  /busy/<code>/<after>   status <code> with "Retry-After: <after>"; <after>
                         "date+<n>" sends the HTTP date n seconds from now,
                         "none" no Retry-After at all
  /seen                  of every request so far: path, If-None-Match,
                         If-Modified-Since, Accept-Encoding, the client's
                         port, tab-separated
  /keep/<any of these>   the same, on a connection kept open afterwards
                         (every other answer closes its connection)

--host binds another loopback address (127.0.0.2, ::1) instead of 127.0.0.1.
"""
import argparse
import email.utils
import functools
import gzip
import hashlib
import http.server
import mimetypes
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse

@functools.lru_cache(maxsize=4)
def zero_bomb(megabytes):
    # Compressed once per size: 64 MB take about a second.
    return gzip.compress(b"\0" * (megabytes * 1024 * 1024))


FEED = (b'<?xml version="1.0"?><rss version="2.0"><channel><title>Slow</title>'
        b'<item><title>late</title></item></channel></rss>')


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    keep = False

    def log_message(self, *args):
        pass

    def reply(self, code, body=b"", ctype="text/plain", headers=()):
        self.send_response(code)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        if not self.keep:
            self.send_header("Connection", "close")
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        if body:
            self.wfile.write(body)

    def redirect(self, location):
        self.reply(302, headers=[("Location", location)])

    def send_file(self, name):
        path = os.path.join(self.server.root, os.path.basename(name))
        if not os.path.isfile(path):
            return self.reply(404, b"not found")
        with open(path, "rb") as f:
            ctype = mimetypes.guess_type(path)[0] or "application/octet-stream"
            return self.reply(200, f.read(), ctype)

    def coded(self, body):
        if "gzip" in self.headers.get("Accept-Encoding", ""):
            return self.reply(200, gzip.compress(body), "application/xml",
                              [("Content-Encoding", "gzip")])
        return self.reply(200, body, "application/xml")

    def conditional(self, kind, name):
        path = os.path.join(self.server.root, os.path.basename(name))
        if not os.path.isfile(path):
            return self.reply(404, b"not found")
        with open(path, "rb") as f:
            body = f.read()
        etag = '"' + hashlib.sha1(body).hexdigest()[:16] + '"'
        mtime = int(os.path.getmtime(path))
        modified = email.utils.formatdate(mtime, usegmt=True)
        headers = []
        if kind in ("cond", "etag"):
            headers.append(("ETag", etag))
        if kind in ("cond", "lastmod"):
            headers.append(("Last-Modified", modified))
        match = self.headers.get("If-None-Match")
        since = self.headers.get("If-Modified-Since")
        unchanged = False
        if match is not None and kind in ("cond", "etag"):
            unchanged = etag in [m.strip() for m in match.split(",")]
        elif since is not None and kind in ("cond", "lastmod"):
            try:
                unchanged = mtime <= email.utils.parsedate_to_datetime(since).timestamp()
            except (TypeError, ValueError):
                unchanged = False
        if unchanged:
            self.send_response(304)
            for k, v in headers:
                self.send_header(k, v)
            self.send_header("Connection", "close")
            self.end_headers()
            return
        return self.reply(200, body, "application/xml", headers)

    def do_GET(self):
        parts = [p for p in self.path.split("?")[0].split("/") if p]
        self.keep = parts[:1] == ["keep"]
        if self.keep:
            parts = parts[1:]
        else:
            self.close_connection = True
        root = self.server.root
        if parts == ["requests"]:
            with self.server.lock:
                listed = "".join(p + "\n" for p in self.server.requests)
            return self.reply(200, listed.encode())
        if parts == ["seen"]:
            with self.server.lock:
                listed = "".join("\t".join(r) + "\n" for r in self.server.seen)
            return self.reply(200, listed.encode())
        with self.server.lock:
            self.server.requests.append(self.path)
            self.server.seen.append((self.path,
                                     self.headers.get("If-None-Match", ""),
                                     self.headers.get("If-Modified-Since", ""),
                                     self.headers.get("Accept-Encoding", ""),
                                     str(self.client_address[1])))
        if len(parts) == 2 and parts[0] in ("cond", "etag", "lastmod"):
            return self.conditional(parts[0], parts[1])
        if len(parts) == 2 and parts[0] == "gzip":
            path = os.path.join(root, os.path.basename(parts[1]))
            if not os.path.isfile(path):
                return self.reply(404, b"not found")
            with open(path, "rb") as f:
                return self.coded(f.read())
        if len(parts) == 2 and parts[0] == "bomb":
            if "gzip" not in self.headers.get("Accept-Encoding", ""):
                return self.reply(200, b"\0" * (int(parts[1]) * 1024 * 1024), "application/xml")
            return self.reply(200, zero_bomb(int(parts[1])), "application/xml",
                              [("Content-Encoding", "gzip")])
        if len(parts) == 3 and parts[0] == "busy":
            after = parts[2]
            headers = []
            if after.startswith("date+"):
                when = time.time() + int(after[5:])
                headers.append(("Retry-After", email.utils.formatdate(when, usegmt=True)))
            elif after != "none":
                headers.append(("Retry-After", after))
            return self.reply(int(parts[1]), b"busy", headers=headers)
        if len(parts) == 2 and parts[0] == "pictures":
            return self.send_file(parts[1])
        if len(parts) == 3 and parts[0] == "slow":
            time.sleep(min(float(parts[1]), 30.0))
            try:
                return self.send_file(parts[2])
            except OSError:
                return
        if len(parts) == 2 and parts[0] == "big":
            size = int(parts[1]) * 1024 * 1024
            self.send_response(200)
            self.send_header("Content-Type", "image/png")
            self.send_header("Content-Length", str(size))
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                self.wfile.write(b"\x89PNG\r\n\x1a\n")
                sent = 8
                while sent < size:
                    n = min(65536, size - sent)
                    self.wfile.write(b"\0" * n)
                    sent += n
            except OSError:
                pass
            return
        if len(parts) == 2 and parts[0] == "feeds":
            path = os.path.join(root, os.path.basename(parts[1]))
            if not os.path.isfile(path):
                return self.reply(404, b"not found")
            with open(path, "rb") as f:
                return self.reply(200, f.read(), "application/xml")
        if len(parts) == 3 and parts[0] == "redirect":
            n = int(parts[1])
            if n > 0:
                return self.redirect("/redirect/%d/%s" % (n - 1, parts[2]))
            return self.redirect("/feeds/" + parts[2])
        if len(parts) >= 3 and parts[0] == "moved":
            self.send_response(int(parts[1]))
            self.send_header("Location", "/" + "/".join(parts[2:]))
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            return
        if parts == ["loop"]:
            return self.redirect("/loop")
        if parts == ["to-file"]:
            return self.redirect("file:///etc/passwd")
        if len(parts) == 2 and parts[0] == "status":
            return self.reply(int(parts[1]), b"")
        if len(parts) == 2 and parts[0] == "slow":
            time.sleep(min(float(parts[1]), 30.0))
            try:
                return self.reply(200, FEED, "application/xml")
            except OSError:
                return
        if parts == ["endless"]:
            self.send_response(200)
            self.send_header("Content-Type", "application/xml")
            self.send_header("Connection", "close")
            self.end_headers()
            chunk = b"<item>" + b"x" * 65530 + b"</item>"
            deadline = time.monotonic() + 60
            sent = 0
            try:
                self.wfile.write(b'<?xml version="1.0"?><rss><channel>')
                while sent < 512 * 1024 * 1024 and time.monotonic() < deadline:
                    self.wfile.write(chunk)
                    sent += len(chunk)
            except OSError:
                pass
            return
        if parts == ["goto"]:
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            return self.redirect(query.get("to", ["/"])[0])
        if parts == ["agent"]:
            return self.reply(200, self.headers.get("User-Agent", "").encode())
        return self.reply(404, b"not found")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--lifetime", type=float, default=600)
    ap.add_argument("--host", default="127.0.0.1")
    args = ap.parse_args()

    class Server(http.server.ThreadingHTTPServer):
        address_family = socket.AF_INET6 if ":" in args.host else socket.AF_INET

    server = Server((args.host, 0), Handler)
    server.daemon_threads = True
    server.root = args.root
    server.requests = []
    server.seen = []
    server.lock = threading.Lock()
    if args.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)

    threading.Thread(target=server.serve_forever, daemon=True).start()
    # Ends when the test closes our stdin or the lifetime is over.
    waiter = threading.Thread(target=sys.stdin.read, daemon=True)
    waiter.start()
    waiter.join(args.lifetime)
    os._exit(0)


if __name__ == "__main__":
    main()
