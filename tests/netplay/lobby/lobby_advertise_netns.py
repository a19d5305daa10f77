#!/usr/bin/env python3
"""A hosting lobby client behind a masquerading router: the host h (10.88.0.2) on a LAN behind
r (10.88.0.1 inside, 45.77.0.1 outside, nftables masquerade), and in o (45.77.0.2) coturn as
the STUN server and a python3-websockets lobby server that hands the host TURN credentials
naming that STUN server and confirms a created room whose endpoint is the host's LAN bind.

- The host discovers its public endpoint through coturn and advertises it with
  set_host_endpoint (the router's outside address), and publishes its LAN beacon from the
  private bind.
- A room on the wildcard bind: the advertisement still goes out, no beacon is published.

    lobby_advertise_netns.py LOBBY_DRIVER"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
import coturn  # noqa: E402
import netns  # noqa: E402

H, R_LAN, R_WAN, O = "10.88.0.2", "10.88.0.1", "45.77.0.1", "45.77.0.2"
FAILS = []

SERVER = r'''
import asyncio, json, sys
import websockets
bind = sys.argv[1]
async def handler(ws, path=None):
    await ws.send(json.dumps({"op": "welcome", "player_id": "h"}))
    async for m in ws:
        j = json.loads(m)
        print(m, flush=True)
        if j.get("op") == "get_turn_credentials":
            await ws.send(json.dumps({"op": "turn_credentials", "ok": True, "stun_host": "%s", "stun_port": 3478,
                                      "turn_host": "%s", "username": "u", "password": "p"}))
            await ws.send(json.dumps({"op": "created", "lobby_id": "L7", "host_player_id": "h",
                                      "host_endpoint": bind}))
        if j.get("op") == "set_host_endpoint":
            return
async def main():
    async with websockets.serve(handler, "%s", 8765):
        print("ready", flush=True)
        await asyncio.sleep(30)
asyncio.run(main())
''' % (O, O, O)


def check(cond, what):
    if not cond:
        FAILS.append(what)
        print("FAIL:", what, flush=True)


def build(lab):
    h, r, o = (lab.namespace(n) for n in ("h", "r", "o"))
    lan = lab.bridge("lan")
    lab.attach(h, lan, H + "/24")
    lab.attach(r, lan, R_LAN + "/24")
    r_wan, _ = lab.veth(r, o, R_WAN + "/24", O + "/24")
    lab.run(h, ["ip", "route", "add", "default", "via", R_LAN])
    lab.run(r, ["sysctl", "-qw", "net.ipv4.ip_forward=1"])
    lab.run(r, ["nft", "-f", "-"], input=f"""
table inet nat {{
  chain postrouting {{
    type nat hook postrouting priority 100; policy accept;
    oifname "{r_wan}" masquerade
  }}
}}
""")
    return h, o


def host_case(lab, driver, h, o, bind):
    server = lab.start(o, [sys.executable, "-c", SERVER, bind], stdout=subprocess.PIPE, text=True)
    check(server.stdout.readline().strip() == "ready", "the lobby server started")
    run = lab.run(h, [driver, "advertise", f"ws://{O}:8765/", bind], check=False, timeout=60)
    server.wait(timeout=40)
    ops = [json.loads(line) for line in server.stdout.read().splitlines() if line.startswith("{")]
    adv = [j["host_endpoint"] for j in ops if j.get("op") == "set_host_endpoint"]
    check(len(adv) == 1 and adv[0].startswith(R_WAN + ":"),
          f"{bind}: the router's outside endpoint advertised: {adv}\n{run.stderr[-800:]}")
    print(f"{bind}: advertised {adv}", flush=True)
    beacon = f"psx_lobby: LAN beacon publish L7 → {H}:7777"
    private = bind.startswith(H)
    check((beacon in run.stderr) == private, f"{bind}: LAN beacon published {private}:\n{run.stderr[-800:]}")


def main():
    driver = sys.argv[1]
    with netns.Lab() as lab:
        h, o = build(lab)
        with coturn.Coturn(address=O, port=3478, prefix=["ip", "netns", "exec", o], probe=False):
            for bind in (f"{H}:7777", "0.0.0.0:7777"):
                host_case(lab, driver, h, o, bind)
    print("FAILS:", len(FAILS))
    sys.exit(1 if FAILS else 0)


main()
