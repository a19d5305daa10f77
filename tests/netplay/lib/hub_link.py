#!/usr/bin/env python3
"""One host and two guests, each a process with a host ICE hub, their 131/133/135 signals
routed by player id through the small router here (the lobby's place): both guest links
complete, the SKNTHP1 probes give smoothed round trips on both ends, each guest reports
"direct" through its lobby operation (read by json.loads) and again once its clock has moved
45 s on.

    hub_link.py HUB_DRIVER"""
import json
import subprocess
import sys
import threading
import time

PLAYERS = {"host-7": 0, "guest-a": 1, "guest-b": 2}
FAILS = []


def check(cond, what):
    if not cond:
        FAILS.append(what)
        print("FAIL:", what, flush=True)


class Node:
    def __init__(self, pid, argv):
        self.pid = pid
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.status = None
        self.ops = []
        self.signals_out = 0
        self.lock = threading.Lock()

    def send(self, msg):
        with self.lock:
            try:
                self.proc.stdin.write(json.dumps(msg) + "\n")
                self.proc.stdin.flush()
            except (BrokenPipeError, ValueError):
                pass


def route(nodes, node):
    for line in node.proc.stdout:
        msg = json.loads(line)
        if "to" in msg:
            node.signals_out += 1
            check(msg["type"] in (131, 133, 135), f"{node.pid} sent type {msg['type']}")
            dest = nodes.get(msg["to"])
            if dest:
                dest.send({"from": node.pid, "seat": PLAYERS[node.pid], "type": msg["type"],
                           "flag": msg["gen"], "text": msg["text"]})
        elif "op" in msg:
            node.ops.append((time.monotonic(), json.loads(msg["op"])))
        elif "status" in msg:
            node.status = msg["status"]


def wait_for(cond, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if cond():
            return True
        time.sleep(0.1)
    return cond()


def main():
    driver = sys.argv[1]
    common = ["--bind", "127.0.0.1"]
    nodes = {
        "host-7": Node("host-7", [driver, "--host", "--seat", "0", "--members", "guest-a:1,guest-b:2"] + common),
        "guest-a": Node("guest-a", [driver, "--guest", "--seat", "1", "--members", "host-7:0"] + common),
        "guest-b": Node("guest-b", [driver, "--guest", "--seat", "2", "--members", "host-7:0"] + common),
    }
    threads = [threading.Thread(target=route, args=(nodes, n), daemon=True) for n in nodes.values()]
    for t in threads:
        t.start()
    try:
        host = nodes["host-7"]
        guests = [nodes["guest-a"], nodes["guest-b"]]

        def linked():
            return (host.status and host.status["connected"] == 2
                    and all(g.status and g.status["connected"] == 1 for g in guests))
        check(wait_for(linked, 60), f"links incomplete: {[n.status for n in nodes.values()]}")

        def measured():
            return (host.status and all(p["rtt"] >= 0 for p in host.status["peers"])
                    and all(g.status and g.status["peers"] and g.status["peers"][0]["rtt"] >= 0 for g in guests))
        check(wait_for(measured, 20), f"no round trips: {[n.status for n in nodes.values()]}")
        for n in nodes.values():
            for p in (n.status or {}).get("peers", []):
                check(0 <= p["rtt"] < 1000 and p["path"] == "host" and p["gen"] == 1, f"{n.pid} peer {p}")
        check(host.status["role"] == 1 and all(g.status["role"] == 2 for g in guests), "roles")
        check(not host.ops, f"the host reported paths: {host.ops}")

        for g in guests:
            check(wait_for(lambda: len(g.ops) >= 1, 10), f"{g.pid}: no path report")
            if g.ops:
                op = g.ops[0][1]
                check(op == {"op": "path_report", "path": "direct", "ice": "host"}, f"{g.pid}: report {op}")
        time.sleep(1.0)
        for g in guests:
            check(len(g.ops) == 1, f"{g.pid}: reported again before 45 s: {g.ops}")
            g.send({"advance": 45000})
        for g in guests:
            check(wait_for(lambda: len(g.ops) >= 2, 10), f"{g.pid}: no report 45 s later")
            if len(g.ops) >= 2:
                check(g.ops[1][1]["path"] == "direct", f"{g.pid}: second report {g.ops[1][1]}")
        for n in nodes.values():
            check(n.status["rejected"] == 0, f"{n.pid} rejected signals: {n.status}")
    finally:
        for n in nodes.values():
            try:
                n.proc.stdin.close()
            except OSError:
                pass
        for n in nodes.values():
            try:
                n.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                n.proc.kill()
    if FAILS:
        print(f"{len(FAILS)} failures", flush=True)
        return 1
    print("ok", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
