#!/usr/bin/env python3
"""The port-opening job's HTTP client against Python's http.server on loopback, through
host_driver http:

- an answer ends at its Content-Length although the server holds the connection open;
- without Content-Length it reads to the close (the body in two pieces);
- a connect that never completes fails at the time-out; a server silent before its headers
  fails at the deadline; a deadline during the body ends as answered with the partial body;
- the 64 KiB cap, a chunked body, a Content-Length shorter or longer than the body and a
  reply without a status line end cleanly;
- a SOAP POST carries the action, the length and the body, which xml.etree parses.

    host_http.py HOST_DRIVER"""
import http.server
import json
import socket
import subprocess
import sys
import threading
import time
import xml.etree.ElementTree as ET

FAILS = []
POSTS = []


def check(cond, what):
    if not cond:
        FAILS.append(what)
        print("FAIL:", what, flush=True)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def raw(self, data, hold=0.0):
        self.wfile.write(data)
        self.wfile.flush()
        if hold:
            time.sleep(hold)
        self.close_connection = True

    def do_GET(self):
        path = self.path
        if path == "/len":
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", hold=3)
        elif path == "/close":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n<root>first ")
            self.wfile.flush()
            time.sleep(0.2)
            self.raw(b"second</root>")
        elif path == "/partial":
            self.raw(b"HTTP/1.1 200 OK\r\ncontent-length:  100\r\n\r\n" + b"p" * 20, hold=3)
        elif path == "/silent":
            time.sleep(3)
            self.raw(b"HTTP/1.1 200 OK\r\n\r\nlate")
        elif path == "/big":
            self.raw(b"HTTP/1.1 200 OK\r\n\r\n" + b"b" * (100 * 1024))
        elif path == "/chunked":
            self.raw(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", hold=0.3)
        elif path == "/short-length":
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n" + b"s" * 50, hold=3)
        elif path == "/long-length":
            self.raw(b"HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + b"l" * 50)
        elif path == "/no-status":
            self.raw(b"<root>no status line</root>")
        elif path == "/status404":
            self.raw(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
        else:
            self.raw(b"HTTP/1.1 500 Error\r\nContent-Length: 0\r\n\r\n")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        POSTS.append((self.path, dict(self.headers), body))
        answer = (b"<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                  b"<s:Body><u:GetExternalIPAddressResponse xmlns:u=\"urn:x\"><NewExternalIPAddress>45.77.0.1"
                  b"</NewExternalIPAddress></u:GetExternalIPAddressResponse></s:Body></s:Envelope>")
        self.raw(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n\r\n" % len(answer) + answer)


def request(driver, url, timeout=2000, soap=None, body=None):
    argv = [driver, "http", url, "--timeout", str(timeout)]
    if soap:
        argv += ["--soap", soap, "--body", body]
    out = subprocess.run(argv, capture_output=True, text=True, timeout=30, check=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def main():
    driver = sys.argv[1]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"
    ANSWERED, FAILED = 4, 5

    r = request(driver, base + "/len", timeout=2500)
    check(r["state"] == ANSWERED and r["status"] == 200 and r["body"] == "0123456789", f"/len: {r}")
    check(r["ms"] < 1000, f"/len waited for the close: {r['ms']} ms")

    r = request(driver, base + "/close")
    check(r["state"] == ANSWERED and r["body"] == "<root>first second</root>", f"/close: {r}")

    r = request(driver, base + "/partial", timeout=800)
    check(r["state"] == ANSWERED and r["body"] == "p" * 20, f"/partial: {r}")
    check(750 <= r["ms"] <= 1500, f"/partial ended at {r['ms']} ms, not at its 800 ms deadline")

    r = request(driver, base + "/silent", timeout=500)
    check(r["state"] == FAILED, f"/silent: {r}")
    check(450 <= r["ms"] <= 1500, f"/silent failed at {r['ms']} ms")

    r = request(driver, base + "/big")
    check(r["state"] == ANSWERED and r["received"] == 65535 and set(r["body"]) == {"b"}, f"/big: {r['received']}")

    r = request(driver, base + "/chunked", timeout=1500)
    check(r["state"] == ANSWERED and r["body"].startswith("5\r\nhello"), f"/chunked: {r}")

    r = request(driver, base + "/short-length", timeout=2500)
    check(r["state"] == ANSWERED and r["body"].startswith("sssss") and r["ms"] < 1000, f"/short-length: {r}")

    r = request(driver, base + "/long-length", timeout=1500)
    check(r["state"] == ANSWERED and r["body"] == "l" * 50, f"/long-length: {r}")

    for path, status in (("/no-status", FAILED), ("/status404", ANSWERED)):
        r = request(driver, base + path)
        check(r["state"] == status, f"{path}: {r}")
    check(request(driver, base + "/status404")["status"] == 404, "404 status")

    # A listener whose accept queue is full drops further SYNs: the connect never completes.
    full = socket.socket()
    full.bind(("127.0.0.1", 0))
    full.listen(0)
    fillers = []
    for _ in range(3):
        f = socket.socket()
        f.setblocking(False)
        try:
            f.connect(full.getsockname())
        except BlockingIOError:
            pass
        fillers.append(f)
    time.sleep(0.2)
    r = request(driver, f"http://127.0.0.1:{full.getsockname()[1]}/x", timeout=600)
    check(r["state"] == FAILED and 550 <= r["ms"] <= 2000, f"connect time-out: {r}")

    r = request(driver, "http://127.0.0.1:1/refused", timeout=600)
    check(r["state"] == FAILED, f"refused: {r}")
    r = request(driver, "https://127.0.0.1/", timeout=600)
    check(r["state"] == "begin failed", f"https: {r}")

    body = ("<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:GetExternalIPAddress "
            "xmlns:u=\"urn:x\"></u:GetExternalIPAddress></s:Body></s:Envelope>\r\n")
    r = request(driver, base + "/ctl", soap="urn:x#GetExternalIPAddress", body=body)
    check(r["state"] == ANSWERED and "45.77.0.1" in r["body"], f"POST: {r}")
    check(len(POSTS) == 1, f"posts: {len(POSTS)}")
    if POSTS:
        path, headers, got = POSTS[0]
        check(headers.get("SOAPAction") == "\"urn:x#GetExternalIPAddress\"", f"SOAPAction {headers}")
        check(headers.get("User-Agent") == "skiff-net", f"agent {headers}")
        check(got.decode() == body, "the body arrived changed")
        ET.fromstring(got.decode().split("\r\n", 1)[1])

    server.shutdown()
    if FAILS:
        print(f"{len(FAILS)} failure(s)")
        return 1
    print("host_http: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
