#!/usr/bin/env python3
"""Sessions as processes of session_driver inside network namespaces (tests/support/netns.py):
eight peers on one LAN hub in a bridge admit the same ticks; two peers across 10 % loss
(nftables) and 40 ms delay (wirefilter) agree through a delay change; a 1 MiB blob reaches
three guests of a lossy hub equal (sha256); and a spoofer on the bridge, sending forged HELLO,
INPUT and STATE_BEGIN with the right and wrong session words and every slot claim, takes no
slot and gets nothing relayed while the match completes. Skips (77) unless root."""
import hashlib
import json
import os
import struct
import sys
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
import netns  # noqa: E402

DRIVER = sys.argv[1]
WORD = 4660
TAG = 0x534B4E54
NET = "192.168.79."


def fnv(data):
    h = 0x811C9DC5
    for c in data:
        h = ((h ^ c) * 16777619) & 0xFFFFFFFF
    return h


def datagram(mtype, word, body):
    head = struct.pack("<IHI", TAG, mtype, word) + body
    return head + struct.pack("<I", fnv(head))


def blob(size):
    out, x = bytearray(size), 0xB10B
    for i in range(size):
        x = (x * 1664525 + 1013904223) & 0xFFFFFFFF
        out[i] = x >> 24
    return bytes(out)


def peers(lab, names, players, extra=(), hub=True, ticks=300, per_slot=None):
    procs = []
    for slot, ns in enumerate(names):
        argv = [DRIVER, "--players", str(players), "--slot", str(slot), "--bind", f"{NET}{slot + 1}:7000",
                "--ticks", str(ticks), "--timeout-s", "90"] + list(extra)
        if slot == 0 and hub:
            argv.append("--hub")
        elif slot == 0:
            argv += ["--peer", f"{NET}2:7000"]
        else:
            argv += ["--peer", f"{NET}1:7000"]
        if per_slot:
            argv += per_slot(slot)
        procs.append(lab.start(ns, argv, stdout=subprocess.PIPE, text=True))
    results = []
    for p in procs:
        out, _ = p.communicate(timeout=150)
        assert p.returncode == 0, (p.returncode, out)
        results.append(json.loads(out.strip().splitlines()[-1]))
    return results


def agree(results, ticks):
    digests = {r["digest"] for r in results}
    for r in results:
        assert r["running"] == 1 and r["admitted"] == ticks and r["desync"] == 0, results
    assert len(digests) == 1, results


def lab_with(lab, count, loss=0, delay_ms=0):
    names = [lab.namespace(f"p{i}") for i in range(count)]
    bridge = lab.bridge("br")
    for i, ns in enumerate(names):
        lab.attach(ns, bridge, f"{NET}{i + 1}/24", delay_ms=delay_ms if i else 0, jitter_ms=0)
        if loss:
            lab.loss(ns, loss)
    return names


def eight_on_a_hub():
    with netns.Lab() as lab:
        names = lab_with(lab, 8)
        agree(peers(lab, names, 8, ticks=300), 300)


def lossy_pair_with_a_delay_change():
    with netns.Lab() as lab:
        names = lab_with(lab, 2, loss=10, delay_ms=40)
        results = peers(lab, names, 2, hub=False, ticks=400, extra=["--delay-change-at", "100", "--new-delay", "5"])
        agree(results, 400)
        assert all(r["delay"] == 5 for r in results), results


def blob_to_three_guests_over_a_lossy_hub():
    with netns.Lab() as lab:
        names = lab_with(lab, 4, loss=10)
        size = 1 << 20
        outs = [os.path.join(lab.scratch, f"blob{i}") for i in range(4)]
        results = peers(lab, names, 4, ticks=100, extra=["--blob", str(size)],
                        per_slot=lambda s: ["--blob-out", outs[s]])
        agree(results, 100)
        want = hashlib.sha256(blob(size)).hexdigest()
        for i in range(4):
            assert results[i]["blob"] == "done", results
            with open(outs[i], "rb") as f:
                assert hashlib.sha256(f.read()).hexdigest() == want, i


def spoofer_takes_nothing():
    with netns.Lab() as lab:
        names = lab_with(lab, 4)  # p3 is the spoofer
        script = os.path.join(lab.scratch, "spoof.py")
        with open(script, "w") as f:
            f.write(SPOOFER)
        spoofer = lab.start(names[3], ["/usr/bin/python3", script, f"{NET}1", "7000", str(WORD), "8"],
                            stdout=subprocess.PIPE, text=True)
        results = peers(lab, names[:3], 3, ticks=600, extra=["--tick-ms", "16"])
        out, _ = spoofer.communicate(timeout=60)
        report = json.loads(out.strip().splitlines()[-1])
        agree(results, 600)
        assert report["sent"] > 1000 and report["received"] == 0, report


SPOOFER = r'''
import json, socket, struct, sys, time
host, port, word, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
TAG = 0x534B4E54
def fnv(b):
    h = 0x811C9DC5
    for c in b:
        h = ((h ^ c) * 16777619) & 0xFFFFFFFF
    return h
def dg(t, w, body):
    b = struct.pack("<IHI", TAG, t, w) + body
    return b + struct.pack("<I", fnv(b))
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 7001))
s.setblocking(False)
sent = received = 0
time.sleep(1.0)  # the real peers bind their slots first
end = time.monotonic() + seconds
while time.monotonic() < end:
    for w in (word, word ^ 0x5A5A):
        slots = range(0, 3) if w == word else range(0, 9)   # the right word only for bound slots
        for slot in slots:
            forged = [
                dg(1, w, bytes([slot, 3, 2, 2])),
                dg(4, w, bytes([slot, 1]) + struct.pack("<HI", 0, 0) + struct.pack("<IH", 5, 2) + b"xx"),
                dg(8, w, bytes([slot, 1, 0, 0]) + struct.pack("<III", 99, 64, 1234)),
            ]
            for d in forged:
                s.sendto(d, (host, port))
                sent += 1
    try:
        while True:
            s.recv(2048)
            received += 1
    except BlockingIOError:
        pass
    time.sleep(0.005)
print(json.dumps({"sent": sent, "received": received}))
'''


def main():
    which = sys.argv[2] if len(sys.argv) > 2 else "all"
    cases = {
        "hub8": eight_on_a_hub,
        "lossy": lossy_pair_with_a_delay_change,
        "blob": blob_to_three_guests_over_a_lossy_hub,
        "spoof": spoofer_takes_nothing,
    }
    for name, fn in cases.items():
        if which in ("all", name):
            fn()
            print(f"{name}: ok")


if __name__ == "__main__":
    main()
