#!/usr/bin/env python3
"""Two processes of ours, one ICE agent each, linked through their pipes with a coturn on
loopback: a host pair carries 10,000 datagrams of 1..1,200 bytes each way byte for byte and in
order; with force relay on one side, and after the controlling side's own restart into force
relay (which its peer adopts), the selected pair is "relay" on both sides, coturn's log shows
the allocations and permissions, and every candidate line of the force-relay descriptions
holds " typ relay" (descriptions and trickled lines; at least one).

    ice_pair.py ICE_DRIVER"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
import coturn  # noqa: E402
from ice_link import candidate_lines, link  # noqa: E402

FAILS = []


def check(cond, what):
    if not cond:
        FAILS.append(what)
        print("FAIL:", what, flush=True)


def check_run(name, a, b, count):
    for p in (a, b):
        d = p.done
        check(d is not None, f"{name}: peer {p.name} reported no result; stderr:\n{''.join(p.stderr[-30:])}")
        if d is None:
            continue
        check(d["ok"], f"{name}: peer {p.name}: {d['error']}")
        check(d["received"] == count and d["sent"] == count, f"{name}: peer {p.name} counts {d}")
        check(d["drops"] == 0, f"{name}: peer {p.name} dropped {d['drops']}")
        states = [m["state"] for m in p.lines if "state" in m]
        check(3 in states or 4 in states, f"{name}: peer {p.name} never connected: {states}")


def trickled(peer, after_restart=False):
    """The candidate lines a peer trickled (after its second description, when asked)."""
    out, descs = [], 0
    for m in peer.lines:
        if m.get("sig") == 1:
            descs += 1
        elif m.get("sig") == 3 and (not after_restart or descs >= 2):
            out.append(m["text"])
    return out


def relay_only(texts):
    lines = [l for t in texts for l in candidate_lines(t)]
    return bool(lines) and all(" typ relay" in l for l in lines), lines


def main():
    driver = sys.argv[1]
    loop = ["--bind", "127.0.0.1"]
    with coturn.Coturn() as turn:
        # Host pair, no relay configured.
        stun = ["--stun", f"127.0.0.1:{turn.port}"]
        a, b = link([driver] + loop + stun + ["--controlling"], [driver] + loop + stun)
        check_run("host pair", a, b, 10000)
        for p in (a, b):
            if p.done:
                check(p.done["path"] == "host", f"host pair: peer {p.name} path {p.done['path']}")
        descs = a.descriptions()
        check(len(descs) == 1 and "a=candidate:" in descs[0] and " typ host" in descs[0],
              f"host pair: description {descs}")

        # Force relay on the controlling side; both know the TURN server.
        before = turn.log()
        a, b = link([driver] + loop + turn.args() + ["--controlling", "--force-relay", "--count", "2000"],
                    [driver] + loop + turn.args() + ["--count", "2000"],
                    timeout=120)
        check_run("force relay", a, b, 2000)
        for p in (a, b):
            if p.done:
                check(p.done["path"] == "relay", f"force relay: peer {p.name} path {p.done['path']}")
        ok, lines = relay_only(a.descriptions() + trickled(a))
        check(ok, f"force relay: candidate lines {lines}")
        log = turn.log()[len(before):]
        check(re.search(r"ALLOCATE processed, success", log), "force relay: no allocation in coturn's log")
        check(re.search(r"CREATE_PERMISSION processed, success", log), "force relay: no permission in coturn's log")

        # The controlling side restarts into force relay once connected; its peer adopts it.
        a, b = link([driver] + loop + turn.args() + ["--controlling", "--restart-on-connect", "--count", "2000"],
                    [driver] + loop + turn.args() + ["--await-relay", "--count", "2000"], timeout=120)
        check_run("peer restart", a, b, 2000)
        for p in (a, b):
            if p.done:
                check(p.done["path"] == "relay" and p.done["force_relay"] == 1,
                      f"peer restart: peer {p.name} {p.done}")
        check(any(m.get("restart") == 0 for m in a.lines), "peer restart: the restart was refused")
        check(any("adopting force_relay" in l for l in b.stderr), "peer restart: the peer did not adopt force relay")
        for p in (a, b):
            descs = p.descriptions()
            check(len(descs) == 2, f"peer restart: peer {p.name} descriptions {len(descs)}")
            ok, lines = relay_only(descs[1:] + trickled(p, after_restart=True))
            check(ok, f"peer restart: peer {p.name} candidate lines after the restart {lines}")
    if FAILS:
        print(f"{len(FAILS)} failures", flush=True)
        return 1
    print("ok", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
