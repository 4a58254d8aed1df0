#!/usr/bin/env python3
"""A recording HTTP server for tests, listening on an ephemeral 127.0.0.1 port.

It prints the port on standard output (one line) once it listens, records
every request it receives as one JSON line in the --record file before it
answers, and answers with the response its options name:

  --status N / --body TEXT / --body-hex HEX   the response for every path
  --routes JSON   {"/path": {"status": N, "body": "...", "body_hex": "...",
                             "headers": {"Location": "/other"},
                             "with_port": true}, ...}
                  a per-path table (the path with its query first, then
                  without); paths not in it get the default response.
                  Content-Type is text/plain unless a route's headers name one.
                  With "with_port", "{port}" in the body and the headers
                  becomes the port the server listens on (for answers that
                  name the server).
                  With "trickle_ms": N, the body goes out one byte every N ms
                  after the headers (a slow server that is never idle long).
                  With "endless": true, the body is the route's body repeated
                  for ever, without Content-Length, until the client leaves.
                  With "content_length": N, that length is announced
                  whatever the body is.

A record: {"method", "path", "version", "headers": [[name, value], ...],
"body_hex"} with the body bytes exactly as they arrived.

The server ends when its standard input closes (so it never outlives the test
program that started it) or when it is terminated.
"""

import argparse
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--record", required=True, help="file the requests are appended to")
    parser.add_argument("--status", type=int, default=200)
    parser.add_argument("--body", default="", help="response body (UTF-8 text)")
    parser.add_argument("--body-hex", default=None, help="response body as hex bytes")
    parser.add_argument("--routes", default="{}", help="JSON table of responses by path")
    return parser.parse_args()


def response_body(route):
    if route.get("body_hex") is not None:
        return bytes.fromhex(route["body_hex"])
    return route.get("body", "").encode("utf-8")


class Recorder(BaseHTTPRequestHandler):
    server_version = "http-recorder/1"

    def log_message(self, format, *args):  # keep the test's output clean
        pass

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass  # trailers
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def record(self, body):
        entry = {
            "method": self.command,
            "path": self.path,
            "version": self.request_version,
            "headers": [[name, value] for name, value in self.headers.items()],
            "body_hex": body.hex(),
        }
        with self.server.record_lock:
            with open(self.server.options.record, "a", encoding="utf-8") as out:
                out.write(json.dumps(entry) + "\n")

    def respond(self):
        body = self.read_body()
        self.record(body)
        options = self.server.options
        routes = self.server.routes
        route = routes.get(self.path) or routes.get(self.path.split("?", 1)[0])
        if route is None:
            route = {"status": options.status, "body": options.body, "body_hex": options.body_hex}
        payload = response_body(route)
        if route.get("with_port"):
            payload = payload.replace(b"{port}", str(self.server.server_address[1]).encode())
        self.send_response(int(route.get("status", 200)))
        headers = route.get("headers", {})
        for name, value in headers.items():
            if route.get("with_port"):
                value = value.replace("{port}", str(self.server.server_address[1]))
            self.send_header(name, value)
        if not any(name.lower() == "content-type" for name in headers):
            self.send_header("Content-Type", "text/plain")
        endless = route.get("endless")
        if not endless:
            self.send_header("Content-Length", str(route.get("content_length", len(payload))))
        self.send_header("Connection", "close")
        self.end_headers()
        if self.command == "HEAD":
            return
        if endless:
            piece = (payload or b"x") * max(1, 65536 // max(1, len(payload)))
            try:
                while True:
                    self.wfile.write(piece)
            except OSError:
                pass  # the client gave up
            return
        trickle = route.get("trickle_ms")
        if not trickle:
            self.wfile.write(payload)
            return
        try:
            for i in range(len(payload)):
                self.wfile.write(payload[i:i + 1])
                self.wfile.flush()
                time.sleep(trickle / 1000.0)
        except OSError:
            pass  # the client gave up

    do_GET = do_POST = do_PUT = do_HEAD = do_DELETE = respond


def main():
    options = parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Recorder)
    server.daemon_threads = True
    server.options = options
    server.routes = json.loads(options.routes)
    server.record_lock = threading.Lock()
    open(options.record, "a").close()

    def end_with_stdin():
        sys.stdin.buffer.read()
        os._exit(0)

    threading.Thread(target=end_with_stdin, daemon=True).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
