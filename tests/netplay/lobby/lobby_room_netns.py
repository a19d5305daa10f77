#!/usr/bin/env python3
"""Seated rooms across network namespaces: the host h and the guests g, g2 each in a namespace
and subnet of their own, linked to o, where coturn and the lobby server (room_lobby.py, handing
out coturn's credentials for STUN and TURN) run.

- Relay over ICE, three players, o routing between them: the hubs connect before the launch,
  the launch captures the agents, and the match in each process adopts them and runs with no
  signal relayed after the launch (the hub gathers STUN candidates only: it has no TURN relay).
- The waiting room's ICE probe, two players, o not routing (the players reach only o): the pair
  connects through coturn's relay, the host measures its guest and both report the relay path
  (the guest's agent stays connected rather than completed there: its relay pair is reported).

    lobby_room_netns.py LOBBY_DRIVER"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
import coturn  # noqa: E402
import netns  # noqa: E402

SERVER_IP = "10.89.0.1"
FAILS = []


def check(cond, what):
    if not cond:
        FAILS.append(what)
        print("FAIL:", what, flush=True)


def room(lab, o, players, driver, names, launch_when, mode, *args):
    """One room: the server in o, a driver per player; each one's "key value" lines and the
    tail of its standard error, and what the server reported."""
    server = lab.start(o, [sys.executable, os.path.join(HERE, "room_lobby.py"), SERVER_IP, "8765", ",".join(names),
                           launch_when, SERVER_IP, "3478", coturn.USER, coturn.PASSWORD],
                       stdout=subprocess.PIPE, text=True)
    check(server.stdout.readline().strip() == "ready", "the lobby server started")
    procs = [lab.start(players[n], [driver, mode, f"ws://{SERVER_IP}:8765/{n}"] + list(args), stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, text=True) for n in names]
    outs = []
    for p in procs:
        out, err = p.communicate(timeout=90)
        outs.append(({l.split(" ")[0]: l.split(" ", 1)[1] for l in out.splitlines() if " " in l}, err[-800:]))
    server.wait(timeout=30)
    return outs, json.loads(server.stdout.read().strip().splitlines()[-1])


def main():
    driver = sys.argv[1]
    with netns.Lab() as lab:
        o = lab.namespace("o")
        players = {}
        for i, name in enumerate(("h", "g", "g2")):
            ns = lab.namespace(name)
            lab.veth(ns, o, f"10.89.{i}.2/24", f"10.89.{i}.1/24")
            lab.run(ns, ["ip", "route", "add", "default", "via", f"10.89.{i}.1"])
            players[name] = ns
        with coturn.Coturn(address=SERVER_IP, port=3478, prefix=["ip", "netns", "exec", o], probe=False) as turn:
            lab.run(o, ["sysctl", "-qw", "net.ipv4.ip_forward=1"])
            names = ["h", "g", "g2"]
            outs, got = room(lab, o, players, driver, names, ",".join(names), "match", "30000")
            for (out, err), name in zip(outs, names):
                check("hub_connected_ms" in out and out.get("launch_pending") == "1" and out.get("start") == "0" and
                      "running_ms" in out, f"hub {name}: connected, adopted and running: {out}\n{err}")
                print(f"hub {name}: connected after {out.get('hub_connected_ms')} ms, running after "
                      f"{out.get('running_ms')} ms", flush=True)
            late = [t for t, after in got["relayed"] if after]
            check(got["relayed"] and not late, f"hub: no signal after the launch: {late[:8]}")

            lab.run(o, ["sysctl", "-qw", "net.ipv4.ip_forward=0"])
            before = turn.log().count("ALLOCATE processed, success")
            outs, got = room(lab, o, players, driver, ["h", "g"], "-", "probe")
            for (out, err), name in zip(outs, ("h", "g")):
                check("relay" in got["paths"][name], f"probe {name}: the relay path was reported: {got['paths']}")
                print(f"probe {name}: rtt {out.get('rtt')} ms after {out.get('probe_ms')} ms", flush=True)
            check(outs[0][0].get("done") == "1" and int(outs[0][0].get("rtt", "-1")) >= 0,
                  f"probe: the host measured its guest: {outs[0]}")
            check(turn.log().count("ALLOCATE processed, success") >= before + 2,
                  "probe: coturn allocated both relays:\n" + turn.log()[-1500:])
    print("FAILS:", len(FAILS))
    sys.exit(1 if FAILS else 0)


main()
