#!/usr/bin/env python3
"""The namespace fixture itself (tests/support/netns.py): a plain link answers at once, a
delayed one holds each direction for its delay with the jitter spread, nftables loss drops
about its share, and closing leaves no namespace, device or process behind, also when the
test body fails."""
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
import netns  # noqa: E402

UDP = os.path.join(HERE, "..", "..", "support", "netns_udp.py")


def pings(lab, ns, host, port, count):
    out = lab.run(ns, ["python3", UDP, "ping", host, str(port), str(count), "20"]).stdout.split()
    return [float(x) for x in out if x != "lost"]


def leftovers(tag):
    names = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout
    procs = subprocess.run(["ps", "-eo", "args"], capture_output=True, text=True).stdout
    return [line for line in names.splitlines() + procs.splitlines()
            if f"np{tag}_" in line or f"netns{tag}-" in line]


def main():
    with netns.Lab() as lab:
        a, b, c = lab.namespace("a"), lab.namespace("b"), lab.namespace("c")
        hub = lab.bridge("hub")
        lab.attach(a, hub, "192.168.77.1/24")
        lab.attach(b, hub, "192.168.77.2/24", delay_ms=60, jitter_ms=20)
        lab.attach(c, hub, "192.168.77.3/24")
        lab.start(b, ["python3", UDP, "echo", "9000", "30"])
        lab.start(c, ["python3", UDP, "echo", "9000", "30"])
        pings(lab, a, "192.168.77.2", 9000, 1)  # neighbour discovery goes first
        pings(lab, a, "192.168.77.3", 9000, 1)
        plain = pings(lab, a, "192.168.77.3", 9000, 10)
        delayed = pings(lab, a, "192.168.77.2", 9000, 30)
        assert len(plain) == 10 and max(plain) < 40, plain
        # Two crossings of 60 +/- 20 ms each. A loaded machine only adds time, so the floor holds
        # sample by sample; the centre is judged by the median, which a few late wake-ups of the
        # echo programs cannot move.
        assert len(delayed) == 30, delayed
        assert min(delayed) >= 75 and 95 <= statistics.median(delayed) <= 170, delayed
        assert statistics.pstdev(delayed) > 3, ("no jitter", delayed)
        assert 100 <= statistics.mean(delayed) <= 150, delayed

        lab.loss(c, 30)
        counter = lab.start(c, ["python3", UDP, "count", "9001", "4"], stdout=subprocess.PIPE, text=True)
        lab.run(a, ["python3", UDP, "send", "192.168.77.3", "9001", "400"])
        got = int(counter.communicate()[0])
        assert 200 <= got <= 360, f"30 % loss let {got} of 400 through"
        tag = lab.tag

    left = leftovers(tag)
    assert not left, left

    # A failing body still removes everything.
    try:
        with netns.Lab() as lab:
            x = lab.namespace("x")
            lab.attach(x, lab.bridge("h"), "10.5.0.1/24", delay_ms=10)
            tag = lab.tag
            raise RuntimeError("body failed")
    except RuntimeError:
        pass
    left = leftovers(tag)
    assert not left, left
    print("ok")


if __name__ == "__main__":
    main()
