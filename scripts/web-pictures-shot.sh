#!/usr/bin/env bash
# Saves a screenshot of a message viewer whose HTML names pictures on the
# web, after its picture loader has fetched and embedded them:
#   scripts/web-pictures-shot.sh <build folder> <picture.png>
# Needs an X display (scripts/screenshots.sh runs it under its Xvfb). A demo
# server on 127.0.0.1 serves the pictures, and ostrel_window_preview lets
# the viewer's loader reach loopback for it; the program itself never does.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
out=$(realpath -m "$2")
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$build/ostrel_window_preview" "$work/"
cp -r "$build/Data" "$work/Data"
mkdir -p "$work/web" "$work/UserData"

# Four pictures: a sky, a meadow, a sunset and a lake, each a gradient.
/usr/bin/python3 - "$work/web" <<'PY'
import struct, sys, zlib
def png(path, w, h, top, bottom):
    rows = b""
    for y in range(h):
        t = y / (h - 1)
        c = bytes(int(a + (b - a) * t) for a, b in zip(top, bottom))
        rows += b"\0" + c * w
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
png(sys.argv[1] + "/sky.png", 240, 120, (70, 130, 200), (200, 225, 250))
png(sys.argv[1] + "/meadow.png", 240, 120, (150, 200, 90), (40, 110, 40))
png(sys.argv[1] + "/sunset.png", 240, 120, (250, 170, 60), (120, 40, 90))
png(sys.argv[1] + "/lake.png", 240, 120, (30, 80, 140), (10, 30, 60))
PY

# The server ends when its input closes: a sleep holds it open.
sleep 120 | /usr/bin/python3 tests/servers/feed_http_server.py --root "$work/web" \
  --lifetime 120 >"$work/server.out" &
for _ in $(seq 100); do grep -q PORT "$work/server.out" 2>/dev/null && break; sleep 0.1; done
port=$(awk '/PORT/ {print $2}' "$work/server.out")
[ -n "$port" ] || { echo "the picture server did not start" >&2; exit 1; }

base="http://127.0.0.1:$port/pictures"
cat >"$work/pictures.eml" <<EOF_MSG
From: Anna Berg <anna@example.org>
To: Bob <bob@example.org>
Subject: Photos from the weekend
Date: Mon, 14 Dec 2026 18:20:00 +0100
MIME-Version: 1.0
Content-Type: text/html; charset=utf-8

<html><body style="font-family: Tahoma">
<h2>Our weekend at the lake</h2>
<p>Hello Bob, here are a few pictures from Saturday and Sunday.</p>
<table><tr><td><img src="$base/sky.png"></td><td><img src="$base/meadow.png"></td></tr>
<tr><td>The morning sky</td><td>The meadow behind the house</td></tr>
<tr><td><img src="$base/sunset.png"></td><td><img src="$base/lake.png"></td></tr>
<tr><td>Sunset on Saturday</td><td>The lake at night</td></tr></table>
<p>See you soon,<br>Anna</p>
</body></html>
EOF_MSG

(cd "$work" && OSTREL_PREVIEW_LOOPBACK_PICTURES=1 OSTREL_PREVIEW_SHOT="$out" \
  ./ostrel_window_preview viewer mail "$work/pictures.eml")
