#!/usr/bin/env python3
"""Sessions over ICE as processes of session_driver, their signal records routed here (the
lobby's place; 1 becomes 2, 3 becomes 4, a hub's records go to the guest of their slot and a
guest's come back under its slot), with a coturn the test starts:
- a pair in force relay through coturn with 10 % receive loss (the link simulator) moves a
  1-byte and an 8 MiB blob equal (sha256) and admits its ticks;
- an ICE hub of three processes (agents for slots 1 and 2) reaches running, admits the same
  ticks on all three and moves a 1 MiB blob to both guests equal;
- between two namespaces whose direct paths nftables blocks (each other and the server's relay
  ports: only relay to relay through its listening port carries anything), a single-agent
  pair runs through coturn and admits its ticks (skipped, 77, unless root).

    session_ice.py SESSION_DRIVER [pair|hub|blocked]"""
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
import coturn  # noqa: E402

DRIVER = sys.argv[1]
MAP = {1: 2, 3: 4}


def blob(size):
    out, x = bytearray(size), 0xB10B
    for i in range(size):
        x = (x * 1664525 + 1013904223) & 0xFFFFFFFF
        out[i] = x >> 24
    return bytes(out)


class Node:
    def __init__(self, slot, argv, env=None):
        self.slot = slot
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, bufsize=1,
                                     env=dict(os.environ, **(env or {})))
        self.result = None
        self.stderr = []
        self.lock = threading.Lock()
        self.route = None

    def send(self, msg):
        with self.lock:
            try:
                self.proc.stdin.write(json.dumps(msg) + "\n")
                self.proc.stdin.flush()
            except (BrokenPipeError, ValueError, OSError):
                pass

    def start(self):
        threading.Thread(target=self._out, daemon=True).start()
        threading.Thread(target=self._err, daemon=True).start()

    def _out(self):
        for line in self.proc.stdout:
            msg = json.loads(line)
            if "sig" in msg:
                self.route(self, dict(msg, sig=MAP.get(msg["sig"], msg["sig"])))
            elif "done" in msg:
                self.result = msg

    def _err(self):
        for line in self.proc.stderr:
            self.stderr.append(line)


def run(nodes, timeout=200):
    for n in nodes:
        n.start()
    end = time.monotonic() + timeout
    while any(n.proc.poll() is None for n in nodes) and time.monotonic() < end:
        time.sleep(0.1)
    for n in nodes:
        if n.proc.poll() is None:
            n.proc.kill()
        n.proc.wait()
    time.sleep(0.2)
    for n in nodes:
        assert n.proc.returncode == 0 and n.result, (n.slot, n.proc.returncode, "".join(n.stderr[-40:]))
    return [n.result for n in nodes]


def pair_route(a, b):
    def route(node, msg):
        (b if node is a else a).send(msg)
    a.route = b.route = route


def argv(slot, players, extra):
    return [DRIVER, "--players", str(players), "--slot", str(slot), "--timeout-s", "150"] + extra


def agree(results, ticks):
    for r in results:
        assert r["running"] == 1 and r["admitted"] == ticks and r["desync"] == 0, results
    assert len({r["digest"] for r in results}) == 1, results


def relay_pair():
    with coturn.Coturn() as turn, tempfile.TemporaryDirectory() as tmp:
        lossy = {"SKNT_SIM_LOSS_PCT": "10", "SKNT_SIM_SEED": "4242"}
        for size in (1, 8 << 20):
            outs = [os.path.join(tmp, f"b{size}_{i}") for i in range(2)]
            common = ["--ice", "--force-relay", "--ice-bind", "127.0.0.1"] + turn.args() + \
                ["--ticks", "60", "--blob", str(size)]
            a = Node(0, argv(0, 2, common + ["--controlling", "--blob-out", outs[0]]), lossy)
            b = Node(1, argv(1, 2, common + ["--blob-out", outs[1]]), lossy)
            pair_route(a, b)
            results = run([a, b])
            agree(results, 60)
            want = hashlib.sha256(blob(size)).hexdigest()
            for r, path in zip(results, outs):
                assert r["blob"] == "done" and r["path"] == "relay", results
                with open(path, "rb") as f:
                    assert hashlib.sha256(f.read()).hexdigest() == want, (size, path)


def ice_hub():
    with coturn.Coturn() as turn, tempfile.TemporaryDirectory() as tmp:
        size = 1 << 20
        outs = [os.path.join(tmp, f"h{i}") for i in range(3)]
        common = ["--ice-bind", "127.0.0.1"] + turn.args() + ["--ticks", "200", "--blob", str(size)]
        hub = Node(0, argv(0, 3, common + ["--ice-hub", "6", "--controlling", "--blob-out", outs[0]]))
        guests = {s: Node(s, argv(s, 3, common + ["--ice", "--blob-out", outs[s]])) for s in (1, 2)}

        def route(node, msg):
            if node is hub:
                g = guests.get(msg["slot"])
                if g:
                    g.send(msg)
            else:
                hub.send(dict(msg, slot=node.slot))
        hub.route = route
        for g in guests.values():
            g.route = route
        results = run([hub, guests[1], guests[2]])
        agree(results, 200)
        assert results[0]["path"] == "hub", results
        want = hashlib.sha256(blob(size)).hexdigest()
        for r, path in zip(results, outs):
            assert r["blob"] == "done", results
            with open(path, "rb") as f:
                assert hashlib.sha256(f.read()).hexdigest() == want, path


def blocked():
    if os.geteuid() != 0:
        print("skipped: needs root for network namespaces")
        sys.exit(77)
    import netns
    with netns.Lab() as lab:
        names = [lab.namespace(f"i{i}") for i in range(3)]  # two peers and the TURN server
        bridge = lab.bridge("br")
        for i, ns in enumerate(names):
            lab.attach(ns, bridge, f"10.77.0.{i + 1}/24")
        # The peers reach neither each other nor the server's relay ports directly, only its
        # listening port: a relay candidate on one side meeting a host one on the other gets
        # nowhere, and only relay to relay (both through that port) carries anything.
        for i in (0, 1):
            other = f"10.77.0.{2 - i}"
            rules = (f"table inet block {{\n chain in {{\n  type filter hook input priority 0; policy accept;\n"
                     f"  ip saddr {other} drop\n  ip saddr 10.77.0.3 udp sport 49200-49400 drop\n }}\n}}\n")
            subprocess.run(["ip", "netns", "exec", names[i], "nft", "-f", "-"], input=rules.encode(), check=True)
        with coturn.Coturn(address="10.77.0.3", prefix=["ip", "netns", "exec", names[2]], probe=False) as turn:
            prefix = lambda i: ["ip", "netns", "exec", names[i]]  # noqa: E731
            common = turn.args() + ["--ice", "--ticks", "60"]
            # A pair that never connected is asked once more: on a loaded machine the relay
            # allocations can miss the agents' connection window; anything else fails at once.
            for attempt in (0, 1):
                a = Node(0, prefix(0) + argv(0, 2, common + ["--controlling", "--ice-bind", "10.77.0.1"]))
                b = Node(1, prefix(1) + argv(1, 2, common + ["--ice-bind", "10.77.0.2"]))
                pair_route(a, b)
                results = run([a, b])
                if attempt == 0 and all(r["running"] == 0 and r["admitted"] == 0 for r in results):
                    print("blocked: the pair never connected, once more:", "".join(a.stderr[-5:]), flush=True)
                    continue
                break
            agree(results, 60)
            for n, r in zip((a, b), results):
                assert r["path"] == "relay", (r, "".join(n.stderr)[-3000:])


def main():
    which = sys.argv[2] if len(sys.argv) > 2 else "all"
    cases = {"pair": relay_pair, "hub": ice_hub, "blocked": blocked}
    for name, fn in cases.items():
        if which in ("all", name):
            fn()
            print(f"{name}: ok", flush=True)


if __name__ == "__main__":
    main()
