#!/usr/bin/python3
"""A TCP proxy on 127.0.0.1 that holds every chunk for a fixed delay in each
direction, so a loopback server behaves like one a network away.

  delay_proxy.py --target PORT [--delay-ms 20] [--port-file FILE] [--max-seconds 900]
                 [--bytes-file FILE]

It listens on a free port (written to --port-file, and to stdout), forwards
each connection to 127.0.0.1:PORT, and ends by itself after --max-seconds.
Order is kept: each chunk leaves delay-ms after it arrived. With --bytes-file,
the number of bytes the target has sent so far is written there whenever a
connection ends.
"""

import argparse
import asyncio
import sys
import time


TARGET_BYTES = [0]


async def pump(reader, writer, delay, count=False):
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await queue.get()
            if data is None:
                break
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(data)
            await writer.drain()
        try:
            writer.write_eof()
        except (OSError, RuntimeError):
            pass

    sender = asyncio.ensure_future(deliver())
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            if count:
                TARGET_BYTES[0] += len(data)
            queue.put_nowait((time.monotonic() + delay, data))
    except OSError:
        pass
    queue.put_nowait((0, None))
    try:
        await sender
    except OSError:
        pass


async def handle(client_reader, client_writer, target, delay, bytes_file):
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target)
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(pump(client_reader, server_writer, delay),
                         pump(server_reader, client_writer, delay, True))
    for w in (client_writer, server_writer):
        w.close()
    if bytes_file:
        import os
        with open(bytes_file + ".tmp", "w") as f:
            f.write(f"{TARGET_BYTES[0]}\n")
        os.replace(bytes_file + ".tmp", bytes_file)


async def main(args):
    delay = args.delay_ms / 1000.0
    server = await asyncio.start_server(
        lambda r, w: handle(r, w, args.target, delay, args.bytes_file), "127.0.0.1", 0)
    port = server.sockets[0].getsockname()[1]
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write(f"{port}\n")
        import os
        os.replace(args.port_file + ".tmp", args.port_file)
    print(port, flush=True)
    async with server:
        await asyncio.sleep(args.max_seconds)


if __name__ == "__main__":
    p = argparse.ArgumentParser()
    p.add_argument("--target", type=int, required=True)
    p.add_argument("--delay-ms", type=float, default=20.0)
    p.add_argument("--port-file")
    p.add_argument("--max-seconds", type=float, default=900.0)
    p.add_argument("--bytes-file")
    try:
        asyncio.run(main(p.parse_args()))
    except KeyboardInterrupt:
        sys.exit(0)
