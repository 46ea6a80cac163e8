#!/usr/bin/python3
"""tests/servers/feed_http_server.py with a listen backlog of 128, as a real
HTTP server has, instead of Python's 5: with 5, the ten downloads a check
starts side by side overflow the queue, and the dropped connection's SYN is
sent again only after a second. Takes the same arguments."""
import os
import runpy
import socketserver
import sys

socketserver.TCPServer.request_queue_size = 128
server = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "servers",
                      "feed_http_server.py")
sys.argv[0] = server
runpy.run_path(server, run_name="__main__")
