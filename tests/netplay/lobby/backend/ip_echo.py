#!/usr/bin/env python3
"""An HTTP IP-echo service for the back end's external-address tests: every GET is answered with
the caller's address as text, headers and body written apart (as a real service may), and kept
in Echo.seen (path, headers). As a program: ip_echo.py PORT serves on all addresses and prints
"ready"."""
import http.server
import sys


class Echo(http.server.BaseHTTPRequestHandler):
    seen = []

    def do_GET(self):
        Echo.seen.append((self.path, dict(self.headers)))
        body = ("%s\n" % self.client_address[0]).encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.flush()
        self.wfile.write(body)

    def log_message(self, *a):
        pass


if __name__ == "__main__":
    server = http.server.HTTPServer(("0.0.0.0", int(sys.argv[1])), Echo)
    print("ready", flush=True)
    server.serve_forever()
