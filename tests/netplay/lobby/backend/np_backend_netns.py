#!/usr/bin/env python3
"""The launcher netplay back end's addresses across network namespaces (tests/support/netns.py;
skipped unless root): np_backend_driver in one namespace, a Python HTTP IP echo in another.

- the local addresses are those `ip -4 addr` shows, without loopback, with their devices;
- the echo's answer is the address the driver's packets came from;
- with every packet to the echo's namespace dropped (nftables), the external address gives 0
  after about 3 s and leaves the buffer untouched.

    np_backend_netns.py NP_BACKEND_DRIVER"""
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "support"))
import netns  # noqa: E402

DRIVER = sys.argv[1]
FAILS = []


def check(cond, what):
    if not cond:
        FAILS.append(what)
        print("FAIL:", what, flush=True)


def drive(lab, ns, commands, env):
    e = dict(os.environ)
    e.update(env)
    r = lab.run(ns, [DRIVER], input="\n".join(commands + ["quit"]) + "\n", timeout=60, env=e)
    return [json.loads(line) for line in r.stdout.splitlines()]


def main():
    with netns.Lab() as lab:
        a, b = lab.namespace("cli"), lab.namespace("echo")
        lab.veth(a, b, "10.77.41.1/24", "10.77.41.2/24")
        echo = lab.start(b, [sys.executable, os.path.join(HERE, "ip_echo.py"), "8080"], stdout=subprocess.PIPE,
                         text=True)
        check(echo.stdout.readline().strip() == "ready", "the echo started")
        env = {"PSX_NET_IP_ECHO": "10.77.41.2:8080"}
        addrs, ext = drive(lab, a, ["addrs", "extip"], env)
        want = [[addr, dev] for dev, addr in lab.addresses(a) if dev != "lo"]
        check(addrs["rows"] == want, "local addresses as ip shows them: %s / %s" % (addrs, want))
        check(addrs["local_ip"] == "10.77.41.1" and addrs["local_ip_rc"] == 1, "local ip: %s" % addrs)
        check(ext["rc"] == 1 and ext["ip"] == "10.77.41.1", "the caller's address: %s" % ext)
        lab.loss(b, 100)
        t0 = time.monotonic()
        (ext,) = drive(lab, a, ["extip"], env)
        took = time.monotonic() - t0
        check(ext["rc"] == 0 and ext["ip"] == "untouched", "dropped: 0, nothing written: %s" % ext)
        check(2.8 <= ext["ms"] / 1000 <= 4.5 and took < 10, "gave up after about 3 s: %s ms" % ext["ms"])
    if FAILS:
        print("%d failure(s)" % len(FAILS))
        sys.exit(1)
    print("all passed")


main()
