#!/usr/bin/env python3
"""A hub room across namespaces: the host h and the guests g, g2 each in a namespace and subnet
of their own, routed through o, where coturn (the STUN server) and the lobby server
(hub_lobby.py, handing out coturn's credentials) run. The hubs connect before the launch, the
launch captures the agents, and the match in each process adopts them and runs with no signal
relayed after the launch (the hub gathers STUN candidates only: it has no TURN relay).

    lobby_hub_netns.py LOBBY_DRIVER"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
import coturn  # noqa: E402
import netns  # noqa: E402

NAMES = ["h", "g", "g2"]
FAILS = []


def check(cond, what):
    if not cond:
        FAILS.append(what)
        print("FAIL:", what, flush=True)


def main():
    driver = sys.argv[1]
    with netns.Lab() as lab:
        o = lab.namespace("o")
        lab.run(o, ["sysctl", "-qw", "net.ipv4.ip_forward=1"])
        players = {}
        for i, name in enumerate(NAMES):
            ns = lab.namespace(name)
            lab.veth(ns, o, f"10.89.{i}.2/24", f"10.89.{i}.1/24")
            lab.run(ns, ["ip", "route", "add", "default", "via", f"10.89.{i}.1"])
            players[name] = ns
        server_ip = "10.89.0.1"
        with coturn.Coturn(address=server_ip, port=3478, prefix=["ip", "netns", "exec", o], probe=False):
            server = lab.start(o, [sys.executable, os.path.join(HERE, "hub_lobby.py"), server_ip, "8765",
                                   ",".join(NAMES), ",".join(NAMES), server_ip, "3478", coturn.USER,
                                   coturn.PASSWORD], stdout=subprocess.PIPE, text=True)
            check(server.stdout.readline().strip() == "ready", "the lobby server started")
            procs = [lab.start(players[n], [driver, "match", f"ws://{server_ip}:8765/{n}", "30000"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for n in NAMES]
            for p, name in zip(procs, NAMES):
                out, err = p.communicate(timeout=90)
                o_ = {l.split(" ")[0]: l.split(" ", 1)[1] for l in out.splitlines() if " " in l}
                check("hub_connected_ms" in o_ and o_.get("launch_pending") == "1" and o_.get("start") == "0" and
                      "running_ms" in o_, f"{name}: connected, adopted and running: {o_}\n{err[-800:]}")
                print(f"{name}: hub connected after {o_.get('hub_connected_ms')} ms, running after "
                      f"{o_.get('running_ms')} ms", flush=True)
            server.wait(timeout=30)
            relayed = json.loads(server.stdout.read().strip().splitlines()[-1])
            check(relayed and not [t for t, after in relayed if after],
                  f"no signal after the launch: {[t for t, after in relayed if after][:8]}")
    print("FAILS:", len(FAILS))
    sys.exit(1 if FAILS else 0)


main()
