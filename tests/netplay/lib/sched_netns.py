#!/usr/bin/env python3
"""The rollback input scheduler end to end: two sched_driver processes (each a LAN session bound
to the scheduler through a small match loop) in two namespaces joined by a 40 ms +- 5 ms
wirefilter link each way. The host's auto delay must settle (no change in the last 30 s) on a
delay D whose D frames of 1/60 s cover half of ping's round trip, and exceed the smallest such
D by at most 3. Prints D, the changes and the misses. Skips (77) unless root. The lab's programs
(links, ping and both sides) run at a raised priority that they inherit from this script, so the
ticks they admit at 60 Hz are theirs to keep beside a parallel run that loads every core."""
import json
import math
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
import netns  # noqa: E402

DRIVER = sys.argv[1]
NET = "192.168.81."
SECONDS = 75


def main():
    if os.geteuid() == 0:
        os.nice(-10)
    with netns.Lab() as lab:
        a, b = lab.namespace("host"), lab.namespace("guest")
        bridge = lab.bridge("br")
        lab.attach(a, bridge, f"{NET}1/24")
        lab.attach(b, bridge, f"{NET}2/24", delay_ms=40, jitter_ms=5)
        ping = lab.run(a, ["ping", "-c", "10", "-i", "0.2", f"{NET}2"], timeout=30)
        rtt = float(re.search(r"= [\d.]+/([\d.]+)/", ping.stdout).group(1))
        procs = []
        for slot, (ns, me, peer) in enumerate([(a, 1, 2), (b, 2, 1)]):
            argv = [DRIVER, "--slot", str(slot), "--bind", f"{NET}{me}:7000", "--peer", f"{NET}{peer}:7000",
                    "--delay", "2", "--seconds", str(SECONDS), "--timeout-s", "30"]
            procs.append(lab.start(ns, argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True))
        results = []
        for p in procs:
            out, err = p.communicate(timeout=SECONDS + 60)
            assert p.returncode == 0, (p.returncode, out, err[-2000:])
            results.append(json.loads(out.strip().splitlines()[-1]))
        host = results[0]
        smallest = math.ceil((rtt / 2) / (1000 / 60))
        print(f"ping rtt {rtt:.1f} ms; smallest D {smallest}; host D {host['delay']}, changes {host['changes']}; "
              f"missed {host['missed']} invented {host['invented']} of {host['admitted']} ticks; "
              f"guest D {results[1]['delay']} missed {results[1]['missed']} invented {results[1]['invented']}")
        assert host["changes"], "auto delay never moved off the seed of 2"
        last_change_ms = host["changes"][-1][0]
        assert last_change_ms <= (SECONDS - 30) * 1000, f"still changing at {last_change_ms} ms"
        assert smallest <= host["delay"] <= smallest + 3, (host["delay"], smallest)
        assert host["admitted"] > SECONDS * 50, host


if __name__ == "__main__":
    main()
