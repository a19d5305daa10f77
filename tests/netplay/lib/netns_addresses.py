#!/usr/bin/env python3
"""The ranked address list and the port helpers inside a namespace made for them:
sknt_ipv4_enumerate lists exactly the addresses `ip -4 -o addr` shows there, ranked as the
address rules say (written here from them: private, shared, other, link-local, loopback; then
by number, then by name; the route's source toward a public address first when there is a
route); a device taken down drops out; a port held by a Python socket is not available and
the free-port search passes it.

    netns_addresses.py NETLIB_DRIVER"""
import ipaddress
import os
import socket
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
import netns  # noqa: E402


def klass(addr):
    a = ipaddress.IPv4Address(addr)
    if a in ipaddress.ip_network("10.0.0.0/8") or a in ipaddress.ip_network("172.16.0.0/12") \
            or a in ipaddress.ip_network("192.168.0.0/16"):
        return 0
    if a in ipaddress.ip_network("100.64.0.0/10"):
        return 1
    if a in ipaddress.ip_network("169.254.0.0/16"):
        return 3
    if a in ipaddress.ip_network("127.0.0.0/8"):
        return 4
    return 2


def ranked(pairs, preferred=None):
    rows = sorted(((0 if a == preferred else 1, klass(a), int(ipaddress.IPv4Address(a)), name.encode(), a)
                   for name, a in pairs))
    out, last = [], None
    for row in rows:
        if row[4] != last:
            out.append((row[4], row[3].decode()))
            last = row[4]
    return out


def enumerate_in(lab, ns, driver):
    lines = lab.run(ns, [driver, "enumerate"]).stdout.splitlines()
    assert lines[-1] == f"count {len(lines) - 1}", lines
    return [tuple(line.split("\t")) for line in lines[:-1]]


def main():
    driver = sys.argv[1]
    with netns.Lab() as lab:
        ns = lab.namespace("addr")
        hub = lab.bridge("hub")
        # Two ends in ns on the bridge, with several addresses each; 192.168.x on the second
        # so that a route through it makes a higher number preferred.
        d1 = lab.attach(ns, hub, "10.20.0.5/24")
        d2 = lab.attach(ns, hub, "192.168.50.7/24")
        for dev, addr in ((d1, "100.64.5.6/16"), (d1, "169.254.3.4/16"), (d2, "10.8.0.2/24"),
                          (d2, "169.254.9.9/16")):
            subprocess.run(["ip", "-n", ns, "addr", "add", addr, "dev", dev], check=True)
        shown = lab.addresses(ns)
        got = enumerate_in(lab, ns, driver)
        assert sorted(a for a, _ in got) == sorted(a for _, a in shown), (got, shown)
        want = ranked(shown)
        assert got == want, (got, want)
        assert [a for a, _ in got] == ["10.8.0.2", "10.20.0.5", "192.168.50.7", "100.64.5.6", "169.254.3.4",
                                       "169.254.9.9", "127.0.0.1"], got
        assert dict(got)["127.0.0.1"] == "lo"

        # A default route (inside ns only; it leads nowhere) makes its source address first.
        subprocess.run(["ip", "-n", ns, "route", "add", "default", "dev", d2, "src", "192.168.50.7"], check=True)
        got = enumerate_in(lab, ns, driver)
        assert got == ranked(shown, "192.168.50.7"), got
        assert got[0] == ("192.168.50.7", d2), got

        # A device that is down is not listed.
        subprocess.run(["ip", "-n", ns, "link", "set", d1, "down"], check=True)
        got = enumerate_in(lab, ns, driver)
        assert got == ranked([(n, a) for n, a in shown if n != d1], "192.168.50.7"), got

        # Ports: one held by Python is not available; the search passes it (and the next,
        # held too) and finds the one after.
        held = []
        hold_script = ("import socket,sys\n"
                       "s=[socket.socket(socket.AF_INET,socket.SOCK_DGRAM) for _ in (0,1)]\n"
                       "[x.bind(('0.0.0.0',p)) for x,p in zip(s,(7777,7778))]\n"
                       "print('held',flush=True)\nsys.stdin.read()\n")
        holder = lab.start(ns, ["python3", "-c", hold_script], stdout=subprocess.PIPE, text=True)
        assert holder.stdout.readline().strip() == "held"
        held.append(holder)
        out = lab.run(ns, [driver, "ports", "7777", "4"]).stdout.split("\n")
        assert out[:2] == ["available 0", "free 7779"], out
        out = lab.run(ns, [driver, "ports", "7777", "2"]).stdout.split("\n")
        assert out[:2] == ["available 0", "free -1"], out
        out = lab.run(ns, [driver, "ports", "0", "0"]).stdout.split("\n")  # 0 means 7777 and 32
        assert out[:2] == ["available 0", "free 7779"], out
        out = lab.run(ns, [driver, "ports", "7779", "1"]).stdout.split("\n")
        assert out[:2] == ["available 1", "free 7779"], out
        out = lab.run(ns, [driver, "ports", "65535", "9"]).stdout.split("\n")
        assert out[:2] == ["available 1", "free 65535"], out
        holder.stdin.close()
        holder.wait(timeout=10)
        out = lab.run(ns, [driver, "ports", "7777", "4"]).stdout.split("\n")
        assert out[:2] == ["available 1", "free 7777"], out
    print("ok")


if __name__ == "__main__":
    main()
