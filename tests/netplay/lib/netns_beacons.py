#!/usr/bin/env python3
"""LAN room beacons between two namespaces on one bridge: a publisher's announcement is read by
a Python listener (parsed here from the format's definition) about once a second and found by
our listener's lookup; a publisher set with a public or a port-0 endpoint is refused and sends
nothing; a line break in the game name arrives as a space.

    netns_beacons.py NETLIB_DRIVER"""
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
import netns  # noqa: E402

LISTENER = r"""
import json, socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("0.0.0.0", int(sys.argv[1])))
end = time.monotonic() + float(sys.argv[2])
print("ready", flush=True)
heard = []
while (left := end - time.monotonic()) > 0:
    s.settimeout(left)
    try:
        data = s.recv(2048)
    except socket.timeout:
        break
    heard.append({"at": time.monotonic(), "text": data.decode("utf-8", "replace"), "size": len(data)})
print(json.dumps(heard), flush=True)
"""


def listen(lab, ns, port, seconds):
    p = lab.start(ns, ["python3", "-c", LISTENER, str(port), str(seconds)], stdout=subprocess.PIPE, text=True)
    assert p.stdout.readline().strip() == "ready"
    return p


def heard(p):
    import json
    out, _ = p.communicate(timeout=30)
    return json.loads(out)


def parse(text):
    assert text.endswith("\n"), repr(text)
    lines = text[:-1].split("\n")
    assert len(lines) == 8, lines
    assert lines[0] == "SKNTBC1" and lines[1] == "ANNOUNCE", lines
    nums = dict(kv.split("=") for kv in lines[7].split(" "))
    return {"room": lines[2], "endpoint": lines[3], "game": lines[4], "extra1": lines[5], "extra2": lines[6],
            "numbers": {k: int(v) for k, v in nums.items()}}


def main():
    driver = sys.argv[1]
    with netns.Lab() as lab:
        a, b = lab.namespace("pub"), lab.namespace("lis")
        hub = lab.bridge("hub")
        dev = lab.attach(a, hub, "192.168.77.1/24")
        lab.attach(b, hub, "192.168.77.2/24")
        # The limited broadcast needs a route, as a LAN's default route gives it; this one
        # leads only to the bridge.
        subprocess.run(["ip", "-n", a, "route", "add", "255.255.255.255/32", "dev", dev], check=True)

        # The default port, 48777, on both sides.
        py = listen(lab, b, 48777, 4.5)
        ours = lab.start(b, [driver, "listen", "0", "room-7", "6"], stdout=subprocess.PIPE, text=True)
        pub = lab.run(a, [driver, "publish", "0", "room-7", "192.168.77.1:7777", "Big\nGame\r!", "4.2"])
        assert pub.stdout.startswith("set 0\n"), pub.stdout
        assert "failed ticks 0" in pub.stdout, pub.stdout
        got = heard(py)
        out, _ = ours.communicate(timeout=30)
        assert out == "found 192.168.77.1:7777\n", out
        assert 4 <= len(got) <= 6, [g["at"] for g in got]
        gaps = [y["at"] - x["at"] for x, y in zip(got, got[1:])]
        assert all(0.85 <= g <= 1.3 for g in gaps), gaps
        for g in got:
            room = parse(g["text"])
            assert g["size"] <= 511
            assert room == {"room": "room-7", "endpoint": "192.168.77.1:7777", "game": "Big Game !",
                            "extra1": "", "extra2": "",
                            "numbers": {"pw": 0, "players": 0, "max": 0, "started": 0}}, room

        # Refused endpoints: the set fails and nothing goes out.
        for endpoint in ("203.0.113.9:7777", "192.168.1.5:0", "192.168.77.1", "192.168.77.1:7777x"):
            py = listen(lab, b, 48777, 1.8)
            pub = lab.run(a, [driver, "publish", "0", "room-8", endpoint, "g", "1.5"])
            assert pub.stdout.startswith("set -1\n"), (endpoint, pub.stdout)
            assert heard(py) == [], endpoint

        # Another port: a listener on the default one hears nothing, one on that port finds it.
        py = listen(lab, b, 48777, 2.5)
        ours = lab.start(b, [driver, "listen", "50001", "r9", "5"], stdout=subprocess.PIPE, text=True)
        lab.run(a, [driver, "publish", "50001", "r9", "10.1.2.3:9", "", "2.2"])
        out, _ = ours.communicate(timeout=30)
        assert out == "found 10.1.2.3:9\n", out
        assert heard(py) == []
    print("ok")


if __name__ == "__main__":
    main()
