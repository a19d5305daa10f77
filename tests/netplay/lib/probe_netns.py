#!/usr/bin/env python3
"""The round-trip probes between network namespaces.

- a and b on one bridge, b behind a wirefilter of 40 ms each way: the UDP probe's round trip
  (median of ten) is within 10 ms of `ping` over the same link.
- Then direct UDP between a and b is dropped by nftables, and the coturn in t sits behind a
  wirefilter of 400 ms each way, so the relay path (allocation, permission, checks through t)
  has not connected 3.5 s after the start: an ICE probe with TURN restarts in force relay once,
  at 3,500 ms, and then measures over coturn (path "relay", about the 4 x 400 ms + 80 ms the
  relayed round trip takes); without TURN it never restarts.

    probe_netns.py PROBE_DRIVER"""
import json
import os
import re
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
import coturn  # noqa: E402
import netns  # noqa: E402
from ice_link import link  # noqa: E402

A, B, T = "10.77.0.1", "10.77.0.2", "10.77.0.3"
FAILS = []


def check(cond, what):
    if not cond:
        FAILS.append(what)
        print("FAIL:", what, flush=True)


def in_ns(ns, argv):
    return ["ip", "netns", "exec", ns] + argv


def main():
    driver = sys.argv[1]
    with netns.Lab() as lab:
        a, b, t = lab.namespace("a"), lab.namespace("b"), lab.namespace("t")
        hub = lab.bridge("hub")
        lab.attach(a, hub, A + "/24")
        lab.attach(b, hub, B + "/24", delay_ms=40)
        lab.attach(t, hub, T + "/24", delay_ms=400)

        # UDP probe against ping over the 40 ms link.
        responder = lab.start(b, [driver, "udp", "--bind", B + ":7000", "--seconds", "30"])
        out = lab.run(a, [driver, "udp", "--bind", A + ":7001", "--peer", B + ":7000", "--count", "10",
                          "--interval", "300"]).stdout
        rtts = json.loads(out.strip().splitlines()[-1])["rtt"]
        ping = lab.run(a, ["ping", "-c", "10", "-i", "0.3", "-n", B]).stdout
        times = [float(x) for x in re.findall(r"time=([0-9.]+) ms", ping)]
        check(len(rtts) >= 8 and len(times) >= 8, f"samples: probe {rtts}, ping {times}")
        if rtts and times:
            probe_ms, ping_ms = statistics.median(rtts), statistics.median(times)
            print(f"udp probe {probe_ms} ms, ping {ping_ms:.1f} ms", flush=True)
            check(abs(probe_ms - ping_ms) <= 10, f"probe {probe_ms} ms against ping {ping_ms} ms")
            check(75 <= ping_ms <= 120, f"the link's round trip is {ping_ms} ms, not about 80")
        responder.terminate()

        # Direct UDP between the two goes nowhere from here on.
        for ns, other in ((a, B), (b, A)):
            rules = (f"table inet block {{\n chain in {{\n  type filter hook input priority 0; policy accept;\n"
                     f"  ip saddr {other} meta l4proto udp drop\n }}\n}}\n")
            lab.run(ns, ["nft", "-f", "-"], input=rules)

        with coturn.Coturn(address=T, port=3478, prefix=["ip", "netns", "exec", t], probe=False) as turn:
            turn_args = ["--turn", f"{T}:3478", "--user", coturn.USER, "--pass", coturn.PASSWORD]
            pa, pb = link(in_ns(a, [driver, "ice", "--bind", A, "--controlling", "--seconds", "24"] + turn_args),
                          in_ns(b, [driver, "ice", "--bind", B, "--seconds", "24"] + turn_args), timeout=60)
            da, db = pa.done, pb.done
            check(da is not None and db is not None, f"no result: {da} {db}\n{''.join(pa.stderr[-20:])}")
            if da and db:
                print(f"ice probe with TURN: {da}", flush=True)
                check(3450 <= da["restart_at"] <= 3700, f"restart at {da['restart_at']} ms")
                restarts = [l for l in pa.stderr if "auto TURN fallback" in l]
                check(len(restarts) == 1, f"restarts: {restarts}")
                check(da["path"] == "relay", f"path {da['path']}")
                check(da["samples"] > 0 and 1600 <= da["best"] <= 2400, f"best {da['best']} of {da['samples']}")
                check(db["best"] == -1, f"the controlled side measured {db['best']}")
                check(db["restart_at"] >= 0, "the controlled side did not take force relay")
            log = turn.log()
            check("ALLOCATE processed, success" in log, "no allocation in coturn's log")

        # Without TURN: no restart, ever.
        pa, pb = link(in_ns(a, [driver, "ice", "--bind", A, "--controlling", "--seconds", "6"]),
                      in_ns(b, [driver, "ice", "--bind", B, "--seconds", "6"]), timeout=30)
        for p in (pa, pb):
            check(p.done is not None and p.done["restart_at"] == -1 and p.done["relay_fallback_done"] == 0,
                  f"without TURN: {p.done}")
            check(p.done is None or p.done["best"] == -1, f"without TURN measured: {p.done}")
    if FAILS:
        print(f"{len(FAILS)} failures", flush=True)
        return 1
    print("ok", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
