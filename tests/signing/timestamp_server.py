#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An RFC 3161 timestamp server for the signing tests, on 127.0.0.1 only. Each request is answered
by `openssl ts -reply` with the test PKI's timestamp certificate. It stops by itself after
--requests answers or --seconds seconds, whichever comes first, so a test that dies leaves nothing
running for long.

    timestamp_server.py PKI_DIR PORT_FILE [--requests N] [--seconds S]

The chosen port is written to PORT_FILE once the server listens."""
import argparse
import http.server
import os
import subprocess
import tempfile
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pki")
    parser.add_argument("port_file")
    parser.add_argument("--requests", type=int, default=40)
    parser.add_argument("--seconds", type=float, default=600)
    args = parser.parse_args()
    pki = os.path.abspath(args.pki)
    answered = []

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            with tempfile.TemporaryDirectory() as work:
                with open(os.path.join(work, "query.tsq"), "wb") as out:
                    out.write(query)
                reply = subprocess.run(
                    ["openssl", "ts", "-reply", "-config", "tsa.cnf", "-queryfile", os.path.join(work, "query.tsq"),
                     "-signer", "tsa.pem", "-inkey", "tsa.key", "-chain", "tsa-root.pem",
                     "-out", os.path.join(work, "reply.tsr")],
                    cwd=pki, capture_output=True)
                body = b""
                if reply.returncode == 0:
                    with open(os.path.join(work, "reply.tsr"), "rb") as answer:
                        body = answer.read()
            answered.append(1)
            if not body:
                self.send_error(500, "openssl ts failed")
                return
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, format, *arguments):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    with open(args.port_file + ".tmp", "w") as out:
        out.write(str(server.server_address[1]))
    os.replace(args.port_file + ".tmp", args.port_file)
    deadline = time.monotonic() + args.seconds
    while len(answered) < args.requests:
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            break
        server.timeout = min(remaining, 1.0)
        server.handle_request()
    server.server_close()


if __name__ == "__main__":
    main()
