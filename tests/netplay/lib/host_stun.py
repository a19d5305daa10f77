#!/usr/bin/env python3
"""The STUN query's retransmissions, timed by a Python UDP server on loopback that never
answers: with the 750 ms default the requests leave at 0 and 250 ms and the query gives up
(-4) at 750 ms; with 1,000 ms at 0, 250 and 750 ms, giving up at 1,000. Each request is a
Binding request with the magic cookie and one transaction id throughout.

    host_stun.py HOST_DRIVER"""
import json
import socket
import struct
import subprocess
import sys
import time

FAILS = []


def check(cond, what):
    if not cond:
        FAILS.append(what)
        print("FAIL:", what, flush=True)


def timed(driver, limit):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    # The bind text needs a port: take one the system hands out.
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as free:
        free.bind(("127.0.0.1", 0))
        local = free.getsockname()[1]
    proc = subprocess.Popen([driver, "stun", "--server", f"127.0.0.1:{port}", "--bind", f"127.0.0.1:{local}",
                             "--timeout", str(limit)], stdout=subprocess.PIPE, text=True)
    stamps, ids = [], set()
    s.settimeout(0.05)
    first = None
    end = time.monotonic() + 3
    while time.monotonic() < end and proc.poll() is None:
        try:
            data, _ = s.recvfrom(2048)
        except socket.timeout:
            continue
        now = time.monotonic()
        first = first or now
        stamps.append(round((now - first) * 1000))
        kind, length, cookie = struct.unpack("!HHI", data[:8])
        check(len(data) == 20 and kind == 1 and length == 0 and cookie == 0x2112A442, f"request {data!r}")
        ids.add(data[8:20])
    out = proc.communicate(timeout=5)[0]
    s.close()
    return stamps, ids, json.loads(out.strip().splitlines()[-1])


def near(got, want, slack=60):
    return len(got) == len(want) and all(abs(g - w) <= slack for g, w in zip(got, want))


def main():
    driver = sys.argv[1]
    for limit, want in ((750, [0, 250]), (1000, [0, 250, 750])):
        stamps, ids, r = timed(driver, limit)
        print(f"limit {limit}: requests at {stamps} ms, {r}", flush=True)
        check(r["rc"] != -1, f"bind refused: {r}")
        check(near(stamps, want), f"limit {limit}: requests at {stamps}, not {want}")
        check(len(ids) == 1, f"limit {limit}: {len(ids)} transaction ids")
        check(r["rc"] == -4 and limit - 20 <= r["ms"] <= limit + 150, f"limit {limit}: {r}")
    if FAILS:
        print(f"{len(FAILS)} failure(s)")
        return 1
    print("host_stun: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
