#!/usr/bin/env python3
"""A hosted room from the start to the launch, as a lobby server sees it: launcher_match_driver hosts
a room on a python3-websockets server of ours on loopback, whose guest "g" in seat 1 and
spectator "s" share a memory card and can boot OpenBIOS. Every op is read with json.loads:

- the input delay the host set (25) is published clamped to 20, once, by set_match_caps;
- the memory card offered twice with the same values goes out in one set_ready;
- the start's caps carry 21:9, the clamps, the guest memory card on (seat 1 shares its card)
  and the settled session BIOS "openbios";
- the launch the server answers with becomes the launch record: seat plan of seats 0 and 1,
  this host's slot 0, the room's endpoints, the session id; the rematch sends ready false.

    np_match_room.py LAUNCHER_MATCH_DRIVER"""
import asyncio
import json
import sys

import websockets

DRIVER = sys.argv[1]
FAILS = []


def check(cond, what):
    if not cond:
        FAILS.append(what)
        print("FAIL:", what, flush=True)


GUEST = {"slot": 1, "player_id": "g", "display_name": "Guest", "ready": True,
         "bios_offer": {"can_openbios": True, "can_scph1001": False},
         "memcard_offer": {"has_card": True, "share": True}}
ENDPOINTS = {"host_endpoint": "127.0.0.1:7777", "guest_endpoint": "127.0.0.2:7778"}


async def main():
    ops = []

    async def handler(ws, path=None):
        await ws.send(json.dumps({"op": "welcome", "player_id": "me"}))
        try:
            await serve_room(ws)
        except websockets.ConnectionClosed:
            pass  # the driver's disconnect

    async def serve_room(ws):
        async for text in ws:
            op = json.loads(text)
            ops.append(op)
            me = {"slot": 0, "player_id": "me", "display_name": "Me"}
            room = dict(ENDPOINTS, lobby_id="L1", host_player_id="me", player_count=2, max_slots=2,
                        slots=[me, GUEST])
            if op["op"] == "create":
                await ws.send(json.dumps(dict(room, op="created")))
            elif op["op"] == "start":
                await ws.send(json.dumps(dict(room, op="launch", transport="direct", session_id=4711,
                                              match_caps=op["match_caps"])))

    server = await websockets.serve(handler, "127.0.0.1", 0)
    port = server.sockets[0].getsockname()[1]
    proc = await asyncio.create_subprocess_exec(DRIVER, "room", f"ws://127.0.0.1:{port}",
                                                stdout=asyncio.subprocess.PIPE, stderr=asyncio.subprocess.PIPE)
    out, err = await asyncio.wait_for(proc.communicate(), 30)
    server.close()
    await server.wait_closed()
    out = out.decode()
    check(proc.returncode == 0, f"driver exit {proc.returncode}: {err.decode()[-2000:]}")
    return ops, out


def report():
    ops, out = asyncio.run(main())
    names = [o["op"] for o in ops]
    caps_ops = [o for o in ops if o["op"] == "set_match_caps"]
    check(len(caps_ops) == 1, f"one set_match_caps, got {names}")
    if caps_ops:
        check(caps_ops[0]["match_caps"]["input_delay"] == 20, f"delay clamped: {caps_ops[0]}")
    starts = [i for i, o in enumerate(ops) if o["op"] == "start"]
    check(len(starts) == 1, f"one start, got {names}")
    readies = [o for o in ops[:starts[0] if starts else len(ops)] if o["op"] == "set_ready"]
    # The memory card once, then the start's own ready with the offers.
    check(len(readies) == 2, f"two ready messages before the start, got {readies}")
    if readies:
        card = readies[0].get("memcard_offer", {})
        check(card.get("has_card") is True and card.get("share") is True, f"the card offer: {readies[0]}")
    if starts:
        caps = ops[starts[0]]["match_caps"]
        want = {"v": 1, "aspect_num": 21, "aspect_den": 9, "input_delay": 20, "input_prediction": 10,
                "guest_memcard": True, "guest_memcard_active": True, "session_bios": "openbios"}
        for k, v in want.items():
            check(caps.get(k) == v, f"start caps {k}={caps.get(k)!r}, want {v!r}")
    after = ops[starts[0] + 1:] if starts else []
    check(any(o["op"] == "set_ready" and o.get("ready") is False for o in after), f"rematch not ready: {after}")
    check("start 0\n" in out, out)
    want = ("launch filled=1 active=1 slot=0 seats=2 players=2 mask=3 delay=20 prediction=10 session=4711 "
            "bind=0.0.0.0:7777 peer=127.0.0.2:7778 relay=0 via_host=0 wire=0,1,-1 bios=openbios\n")
    check(want in out, f"launch record:\n{out}")
    check("pending 0\n" in out, out)


if __name__ == "__main__":
    report()
    print("FAILS:", len(FAILS))
    sys.exit(1 if FAILS else 0)
