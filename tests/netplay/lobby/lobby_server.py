#!/usr/bin/env python3
"""The lobby client against lobby servers on loopback, each scenario one run of lobby_driver:

- python3-websockets (10.4, a conforming RFC 6455 server: unmasked client frames and invalid
  UTF-8 close the connection) receives every op; json.loads gives each op's members in the
  client's order with their values, escapes and budget cuts (multi-byte names never split);
- eight ops queued before the upgrade leave in order, the ninth is refused;
- with the server pinging every second (one second to answer) the connection lasts 10 s;
- frames of 125, 126 and 65,535 bytes reach the server, 65,536 are refused; the server's
  17,806-byte text (a server chat line) is handled, 17,807 bytes dropped and the next still read;
- raw servers: a wrong or missing Sec-WebSocket-Accept and a status other than 101 are
  dropped; a 101 split over two writes, the second carrying a frame, hands the frame on;
- a disconnect during a connect leaves nothing connected, and a new attempt works;
- URLs: a bare host (port 8765, when free), a port with a path, a non-numeric port;
- automatch: rulesets asked once per connection, queueing refused without a fingerprint, the
  queue op's members in order, the 14-byte latency probe answered by a UDP echo (late: as
  automatch_rtt once; after a reconnect: in the queue op), an offer accepted into a room.

    lobby_server.py LOBBY_DRIVER [TEST...]"""
import asyncio
import base64
import hashlib
import json
import socket
import struct
import subprocess
import sys
import threading
import time

import websockets

from room_lobby import RoomServer

DRIVER = sys.argv[1]
FAILS = []
GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


def check(cond, what):
    if not cond:
        FAILS.append(what)
        print("FAIL:", what, flush=True)


class Lobby:
    """A websockets server in a thread of its own; each connection's path and messages kept."""

    def __init__(self, port=0, ping=None, on_open=None):
        self.conns = []
        self.lock = threading.Lock()
        self.on_open = on_open
        self.loop = asyncio.new_event_loop()
        ready = threading.Event()

        async def handler(ws, path=None):
            conn = {"path": ws.path, "msgs": [], "close": None}
            with self.lock:
                self.conns.append(conn)
            try:
                if self.on_open:
                    await self.on_open(ws)
                async for m in ws:
                    conn["msgs"].append(m)
            except websockets.ConnectionClosed:
                pass
            conn["close"] = ws.close_code

        async def start():
            self.server = await websockets.serve(handler, "127.0.0.1", port, ping_interval=ping,
                                                 ping_timeout=ping, max_size=2 ** 20)
            self.port = self.server.sockets[0].getsockname()[1]
            ready.set()

        self.thread = threading.Thread(target=lambda: (self.loop.run_until_complete(start()),
                                                       self.loop.run_forever()), daemon=True)
        self.thread.start()
        ready.wait(5)

    def url(self, path=""):
        return "ws://127.0.0.1:%d%s" % (self.port, path)

    def messages(self):
        with self.lock:
            return [m for c in self.conns for m in c["msgs"]]

    def stop(self):
        async def close():
            self.server.close()
            await self.server.wait_closed()
        asyncio.run_coroutine_threadsafe(close(), self.loop).result(5)
        self.loop.call_soon_threadsafe(self.loop.stop)


def drive(*args, timeout=60):
    r = subprocess.run([DRIVER] + list(args), capture_output=True, text=True, timeout=timeout)
    out = {}
    recv = []
    for line in r.stdout.splitlines():
        parts = line.split(" ", 2)
        if parts[0] == "rc":
            out[parts[1]] = int(parts[2])
        elif parts[0] == "state":
            out.setdefault("states", {})[int(parts[1])] = json.loads(parts[2])
        elif parts[0] == "am":
            out.setdefault("am", {})[parts[1]] = json.loads(parts[2])
        elif parts[0] == "recv":
            recv.append(int(parts[1]))
        else:
            out[parts[0]] = int(parts[1])
    out["recv"] = recv
    if r.returncode != 0:
        check(False, "driver %s ended %d: %s" % (args, r.returncode, r.stderr))
    return out


def pairs(v):
    """Objects as lists of [key, value] in their order, so key order is compared too."""
    if isinstance(v, dict):
        return [[k, pairs(x)] for k, x in v.items()]
    if isinstance(v, list):
        return [pairs(x) for x in v]
    return v


def loads_pairs(text):
    return json.loads(text, object_pairs_hook=lambda p: [[k, x] for k, x in p])


def caps(**over):
    c = {"v": 1, "aspect_num": 4, "aspect_den": 3, "turbo_loads": False, "bios_hle": False, "fast_boot": False,
         "auto_skip_fmv": False, "input_delay": 6, "input_prediction": 10}
    if over.pop("relay", False):
        c["relay"] = "host"
        c["relay_via"] = "ice"  # the relay-over-ICE preference is on from the start
    c.update({"force_input_relay": False, "force_turn": False, "rollback": False, "multitap_analog": False,
              "guest_memcard": True, "guest_memcard_active": False, "language": "en", "session_bios": "",
              "session_bios_crc": ""})
    c.update(over)
    return c


def pkg(pid):
    return {"id": pid, "ver": "1.2", "name": 'Mod "One"', "feats": "hd,fast=1", "builtin": True, "size": 4096}


EURO = "\u20ac"
WEIRD = 'Q"B\\T\tCZ'


def expected_ops():
    g21 = EURO * 21
    return [
        {"op": "hello", "display_name": WEIRD, "game_name": ""},
        {"op": "list"},
        {"op": "list", "game_name": "", "game_version": "1.0.17"},
        {"op": "list", "game_name": "Game", "game_version": "2.0"},
        {"op": "hello", "display_name": "", "game_name": "Game"},
        {"op": "create", "name": "Lobby", "game_name": "g" * 134, "game_version": "2.0", "password": "",
         "max_slots": 2, "allow_spectators": False, "host_bind": "0.0.0.0:7777", "display_name": "Host",
         "disc_fp": ""},
        {"op": "create", "name": EURO * 87, "game_name": EURO * 44, "game_version": "3.1", "password": 'pa"ss',
         "max_slots": 2, "allow_spectators": False, "host_bind": "0.0.0.0:9999", "display_name": "Host",
         "disc_fp": "f" * 64, "match_caps": caps()},
        {"op": "join", "lobby_id": "lobby-1", "password": "", "guest_bind": "0.0.0.0:7778", "display_name": "Guest",
         "game_name": g21, "game_version": "3.1", "disc_fp": "f" * 64},
        {"op": "join", "lobby_id": "lobby-2", "password": "pw", "guest_bind": "0.0.0.0:7800",
         "display_name": "Guest", "game_name": g21, "game_version": "3.1", "disc_fp": "f" * 64,
         "mod_offer": {"pkgs": [pkg("mod.one")]}},
        {"op": "kick", "slot": 64},
        {"op": "move", "from_slot": 0, "to_slot": 1},
        {"op": "seat_move", "to_slot": 2},
        {"op": "seat_swap_request", "target_slot": 3},
        {"op": "seat_swap_answer", "accept": True, "asker_player_id": 'asker"1'},
        {"op": "set_match_caps", "match_caps": caps(relay=True, mod_plan_fp="c" * 64, mods=[pkg("plan.mod")])},
        {"op": "set_ready", "ready": True, "bios_offer": {"v": 1, "prefer": "scph1001", "can_openbios": True,
                                                          "can_scph1001": True, "retail_crc": "37157331"},
         "memcard_offer": {"v": 1, "has_card": True, "share": False}},
        {"op": "set_ready", "ready": False},
        {"op": "start", "match_caps": caps(session_bios="scph1001", session_bios_crc="37157331")},
        {"op": "chat", "text": 'hi "all"\n'},
        {"op": "server_chat", "game_name": g21, "text": "yo"},
        {"op": "set_blocks", "accounts": ["a", "bb", 'c"d']},
        {"op": "leave"},
    ]


def test_ops():
    lobby = Lobby()
    out = drive("ops", lobby.url())
    time.sleep(0.3)
    check(out.get("open") == 1, "ops: the upgrade passed")
    for name in ("list_dev", "list_plain", "list_game", "create_defaults", "create_caps", "join_defaults",
                 "join_mods", "kick_64", "move", "seat_move", "swap_request", "swap_answer", "set_caps",
                 "ready_offers", "ready_plain", "start", "chat", "server_chat", "blocks"):
        check(out.get(name) == 0, "ops: %s returned %s" % (name, out.get(name)))
    check(out.get("join_negative") == -1, "ops: a negative mod count refuses join")
    check(out.get("kick_8") == -1, "ops: seat 8 is no seat")
    got = lobby.messages()
    want = expected_ops()
    check(len(got) == len(want), "ops: %d messages arrived, %d expected" % (len(got), len(want)))
    for i, (g, w) in enumerate(zip(got, want)):
        check(loads_pairs(g) == pairs(w), "ops: message %d\n  got  %s\n  want %s" % (i, g, json.dumps(w)))
    check(all(c["close"] in (None, 1000, 1001, 1006) for c in lobby.conns),
          "ops: the server never closed for a protocol fault: %s" % [c["close"] for c in lobby.conns])
    lobby.stop()


def test_queue():
    lobby = Lobby()
    out = drive("queue", lobby.url())
    time.sleep(0.3)
    check([out.get("chat_%d" % i) for i in range(1, 10)] == [0] * 8 + [-1], "queue: eight queued, the ninth refused")
    got = [json.loads(m)["text"] for m in lobby.messages()]
    check(got == ["m%d" % i for i in range(1, 9)], "queue: queued ops left in order: %s" % got)
    lobby.stop()


def test_ping():
    lobby = Lobby(ping=1)
    out = drive("ping", lobby.url())
    time.sleep(0.3)
    check(out.get("open") == 1 and out.get("connected") == 1, "ping: still connected after 10 s: %s" % out)
    check(out.get("chat") == 0, "ping: an op after 10 s was sent")
    got = [json.loads(m)["text"] for m in lobby.messages()]
    check(got == ["still here"], "ping: the server got the op: %s" % got)
    lobby.stop()


def chat_text(n):
    """A server chat line of exactly n bytes whose text is n."""
    head = '{"op":"server_chat","text":"%d","pad":"' % n
    return head + "p" * (n - len(head) - 2) + '"}'


def test_frames():
    async def send_texts(ws):
        for n in (125, 126, 17806, 17807, 60):
            await ws.send(chat_text(n))

    lobby = Lobby(on_open=send_texts)
    out = drive("frames", lobby.url())
    time.sleep(0.3)
    check([out.get("write_%d" % n) for n in (125, 126, 65535, 65536)] == [0, 0, 0, -1],
          "frames: writer results %s" % out)
    check(out["recv"] == [125, 126, 17806, 60], "frames: handled text frames %s" % out["recv"])
    check([len(m) for m in lobby.messages()] == [125, 126, 65535], "frames: the server got the three frames")
    check(out.get("connected") == 1, "frames: still connected")
    lobby.stop()


def raw_server(mode):
    """One upgrade answer written by hand; returns (port, thread)."""
    srv = socket.socket()
    srv.bind(("127.0.0.1", 0))
    srv.listen(1)

    def run():
        c, _ = srv.accept()
        req = b""
        while b"\r\n\r\n" not in req:
            chunk = c.recv(4096)
            if not chunk:
                return
            req += chunk
        key = [l.split(b":", 1)[1].strip() for l in req.split(b"\r\n") if l.lower().startswith(b"sec-websocket-key:")]
        accept = base64.b64encode(hashlib.sha1(key[0] + GUID.encode()).digest()).decode()
        head = {"wrong": "HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: %s\r\n\r\n"
                % base64.b64encode(b"x" * 20).decode(),
                "missing": "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n",
                "status": "HTTP/1.1 200 OK\r\nSec-WebSocket-Accept: %s\r\n\r\n" % accept,
                "good": "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "sec-websocket-accept:   %s\r\n\r\n" % accept}[mode].encode()
        welcome = chat_text(60).encode()
        frame = bytes([0x81, len(welcome)]) + welcome
        if mode == "good":
            c.sendall(head[:20])
            time.sleep(0.3)
            c.sendall(head[20:] + frame)
        else:
            c.sendall(head)
        time.sleep(1.5)
        c.close()
        srv.close()

    t = threading.Thread(target=run, daemon=True)
    t.start()
    return srv.getsockname()[1], t


def test_upgrades():
    for mode, opens in (("wrong", 0), ("missing", 0), ("status", 0), ("good", 1)):
        port, t = raw_server(mode)
        out = drive("open", "ws://127.0.0.1:%d/" % port)
        check(out.get("open") == opens, "upgrade %s: open %s" % (mode, out.get("open")))
        if not opens:
            check(out.get("connected") == 0, "upgrade %s: dropped" % mode)
        else:
            check(out["recv"] == [60], "upgrade good: the frame after the 101 was handed on: %s" % out["recv"])
        t.join(5)


def test_cancel():
    lobby = Lobby()
    out = drive("cancel", lobby.url())
    time.sleep(0.3)
    check(out.get("connected_after_disconnect") == 0 and out.get("connected") == 0 and out.get("connecting") == 0,
          "cancel: the abandoned attempt left nothing: %s" % out)
    check(out.get("connect_2") == 0 and out.get("connect_again") == 0 and out.get("open") == 1,
          "cancel: a new attempt opened: %s" % out)
    got = [json.loads(m)["text"] for m in lobby.messages()]
    check(got == ["second"], "cancel: only the second connection spoke: %s" % got)
    check(len(lobby.conns) <= 2, "cancel: at most two connections")
    lobby.stop()


def member(pid, slot):
    return {"slot": slot, "player_id": pid, "display_name": "N" + pid}


def room(i, **more):
    r = {"lobby_id": "r%d" % i, "name": "Room %d" % i, "game_name": "Game", "game_version": "1.0.17",
         "player_count": 1, "host_endpoint": "192.0.2.%d:7777" % (i % 250 + 1)}
    r.update(more)
    return r


def sig(sender, kind, text="t"):
    return {"op": "signal", "type": kind, "flag": 1, "from_player_id": sender, "text": text}


HOSTED = {"op": "lobby_update", "host_player_id": "me", "player_count": 3, "max_slots": 3,
          "slots": [member("me", 0), member("g", 1), member("g2", 2)], "spectators": [member("s", 64)]}
TURN = {"op": "turn_credentials", "ok": True, "stun_host": "127.0.0.1", "turn_host": "127.0.0.1",
        "username": "u1", "password": "pw", "ttl_secs": 600}
# Each step: the server's messages, then what the client's getters read after them.
SCRIPT = [
    ([{"op": "welcome", "player_id": "me"}], {"player_id": "me", "in_lobby": 0}),
    ([TURN], {"turn": 1, "turn_user": "u1"}),
    ([dict(TURN, password="")], {"turn": 0, "turn_user": ""}),
    ([{"op": "turn_credentials", "ok": False, "error": "no_turn"}], {"turn": 0}),
    ([{"op": "lobby_list",
       "players": [{"display_name": ""}] + [{"display_name": "P%d" % i, "game_name": "Game"} for i in range(65)],
       "lobbies": [room(90, game_name="Other"), room(91, game_version="9.9"), room(92, game_version=None),
                   room(93, lan_endpoints=["10.0.0.%d:7777" % i for i in range(1, 6)])]
       + [room(i) for i in range(33)]}],
     {"online": 64, "rooms": [["r92", "dev", 0], ["r93", "1.0.17", 4]] + [["r%d" % i, "1.0.17", 0] for i in range(30)]}),
    ([{"op": "lobby_list", "players": []}], {"rooms": [], "online": 0}),
    ([{"op": "created", "lobby_id": "L1", "host_endpoint": "127.0.0.1:7777"}],
     {"in_lobby": 1, "is_host": 1, "join_ok": 1, "local_slot": 0, "members": [["me", 0, 0]], "host_player_id": "me"}),
    ([HOSTED], {"members": [["me", 0, 0], ["g", 1, 0], ["g2", 2, 0], ["s", 64, 1]], "is_host": 1}),
    ([{"op": "seat_swap_ask", "asker_player_id": "g", "asker_name": "Ng", "from_slot": 1},
      {"op": "seat_swap_result", "accept": False}], {"swap_in": 1, "swap_out": -1}),
    ([{"op": "chat", "text": "line %d" % i, "from_player_id": "g"} for i in range(1, 66)]
     + [{"op": "server_chat", "text": "hello"}], {"chat": 64, "last_chat": "line 65"}),
    ([sig("g", 100), sig("g", 101), sig("g", 102, "45"), sig("g", 102, "60001"), sig("g", 102, "30"),
      sig("s", 102, "25")], {"rtt": [-1, 45, -1, -1, -1, -1, -1, -1, 25, -1, -1, -1], "signals": 0}),
    ([sig("s", t) for t in range(131, 137)], {"signals": 0}),
    ([{"op": "error", "code": "rate_limited"}], {"join_ok": 1, "last_error": "rate_limited"}),
    ([{"op": "error", "code": "full"}], {"join_ok": 0, "last_error": "full", "in_lobby": 1}),
    # After a launch the ring keeps the peer's signals for the match; a third member's, a
    # spectator's and a stranger's never enter it.
    ([dict(HOSTED, op="launch", transport="ice"), sig("g", 2), sig("g2", 2), sig("s", 2), sig("x", 3), sig("g", 3)],
     {"launch_pending": 1, "transport_ice": 1, "last_error": "", "signals": 2}),
    ([{"op": "lobby_closed"}], {"in_lobby": 0, "members": [], "launch_pending": 0, "join_ok": 0, "lobby_id": ""}),
    ([{"op": "joined", "lobby_id": "L2", "host_player_id": "h", "host_endpoint": "203.0.113.5:7777",
       "slots": [member("h", 0)]}],
     {"in_lobby": 1, "is_host": 0, "local_slot": 1, "bind": "", "peer": "203.0.113.5:7777", "host_player_id": "h"}),
    ([{"op": "launch", "transport": "ice_p2p", "host_endpoint": "203.0.113.5:7777"}],
     {"launch_pending": 0, "last_error": "sfu_required"}),
    ([{"op": "launch", "transport": "direct", "host_endpoint": "203.0.113.5:7777"}],
     {"launch_pending": 1, "last_error": "", "peer": "203.0.113.5:7777"}),
    ([{"op": "left"}], {"in_lobby": 0}),
    ([{"op": "created", "lobby_id": "L3", "host_endpoint": "127.0.0.1:7777", "slots": [member("me", 0)]},
      {"op": "launch", "transport": "direct", "host_endpoint": "127.0.0.1:7777", "player_count": 2}],
     {"launch_pending": 0, "last_error": "missing_endpoints"}),
    ([{"op": "launch", "transport": "relay", "relay_endpoint": "127.0.0.1:9000", "player_count": 2}],
     {"launch_pending": 1, "host_endpoint": "127.0.0.1:9000", "guest_endpoint": "127.0.0.1:9000",
      "bind": "0.0.0.0:0", "peer": "127.0.0.1:9000"}),
    ([{"op": "kicked"}], {"in_lobby": 0, "last_error": ""}),
    ([{"op": "created", "lobby_id": "L4", "slots": [member("me", 0), member("g", 1)]},
      {"op": "launch", "transport": "host", "relay_via": "ice", "slots": [member("me", 0), member("g", 1)]}],
     {"launch_pending": 0, "last_error": "ice_not_connected", "ice_hub": 1, "transport_host": 1}),
]


def test_script():
    """A scripted server's side: every kind of message, the state read back after each step."""
    async def play(ws):
        acked = asyncio.Queue()

        async def reader():
            async for m in ws:
                lobby_msgs.append(m)
                j = json.loads(m)
                if j.get("op") == "server_chat" and j.get("text", "").startswith("ack "):
                    await acked.put(int(j["text"][4:]))

        task = asyncio.ensure_future(reader())
        for n, (msgs, _) in enumerate(SCRIPT):
            for m in msgs:
                await ws.send(json.dumps({k: v for k, v in m.items() if v is not None}))
            await ws.send(json.dumps({"op": "server_chat", "text": "sync %d" % n}))
            got = await asyncio.wait_for(acked.get(), 10)
            if got != n:
                break
        await ws.close()
        await task

    lobby_msgs = []
    lobby = Lobby(on_open=play)
    out = drive("script", lobby.url())
    states = out.get("states", {})
    check(len(states) == len(SCRIPT), "script: %d of %d steps reported" % (len(states), len(SCRIPT)))
    for n, (msgs, want) in enumerate(SCRIPT):
        got = states.get(n, {})
        for k, v in want.items():
            check(got.get(k) == v, "script step %d (%s): %s is %r, expected %r" % (n, msgs[0]["op"], k, got.get(k), v))
    ops = [json.loads(m)["op"] for m in lobby_msgs]
    check(ops[:3] == ["hello", "list", "get_turn_credentials"], "script: the welcome's answers %s" % ops[:4])
    lobby.stop()


def test_hub():
    # With the host last, the guests' first signals wait at the server and reach the host in the
    # same read as its room message.
    for guests, host_last in ((["g"], False), (["g"], True), (["g", "g2"], True)):
        hub_room(guests, host_last)


def hub_lobby(names, launch_when, drop=()):
    """A hub room's server (room_lobby.py) and the list of the signals it relays."""
    room = RoomServer(names, launch_when, drop)
    return Lobby(on_open=room.play), room.relayed


def run_room(lobby, names, *args, host_last=False, guests_last=False, late_s=1):
    """One driver per player; each one's "key value" lines and the tail of its standard error.
    host_last: the host (the first name) starts once the guests have been running a second;
    guests_last: the guests start once the host has been running late_s seconds."""
    def start(name):
        return subprocess.Popen([DRIVER, args[0], lobby.url("/" + name)] + list(args[1:]), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
    if host_last:
        guests = [start(name) for name in names[1:]]
        time.sleep(1)
        procs = [start(names[0])] + guests
    elif guests_last:
        host = start(names[0])
        time.sleep(late_s)
        procs = [host] + [start(name) for name in names[1:]]
    else:
        procs = [start(name) for name in names]
    outs = []
    for p in procs:
        o, e = p.communicate(timeout=60)
        outs.append(({l.split(" ")[0]: l.split(" ", 1)[1] for l in o.splitlines() if " " in l}, e[-600:]))
    return outs


def hub_room(guests, host_last=False):
    """Relay over ICE: a host and its guests as processes; the server relays their hub signals by
    player id, launches once every hub reports all its peers connected, and each takes its
    captured agents as the match would."""
    names = ["h"] + guests
    lobby, relayed = hub_lobby(names, names)
    outs = run_room(lobby, names, "hub", host_last=host_last)
    for (o, e), name in zip(outs, names):
        check("hub_connected_ms" in o, "hub %s of %d: connected before the launch: %s %s" % (name, len(names), o, e))
        check(o.get("launch_pending") == "1" and o.get("ice_hub") == "1",
              "hub %s of %d: the launch captured the agents: %s %s" % (name, len(names), o, e))
        check(o.get("taken") == str(len(guests) if name == "h" else 1),
              "hub %s of %d: the match took its agents: %s" % (name, len(names), o))
    check(outs[0][0].get("seats") == ",".join(str(i) for i in range(1, len(names))),
          "hub of %d: the host's agents are its guests' seats: %s" % (len(names), outs[0][0].get("seats")))
    print("hub of %d%s: connected after %s ms" % (len(names), " (host last)" if host_last else "",
                                               [o.get("hub_connected_ms") for o, _ in outs]))
    check(any(t in (131, 133) for t, _ in relayed), "hub: the hubs' signals went through the server: %s" % relayed[:8])
    lobby.stop()


def test_hub_match():
    """The hub room's launch started by the match itself in each process: the match adopts the
    agents the launch captured and every player reaches running with no signal exchanged after
    the launch; in a room of three whose second guest never connects, that guest and the host
    refuse the launch with the capture's reason, the match refuses to start, and so does the
    connected guest's stay short of running."""
    for guests in (["g"], ["g", "g2"]):
        names = ["h"] + guests
        lobby, relayed = hub_lobby(names, names)
        outs = run_room(lobby, names, "match")
        for (o, e), name in zip(outs, names):
            check(o.get("launch_pending") == "1" and o.get("start") == "0" and "running_ms" in o,
                  "hub match %s of %d: adopted and running: %s %s" % (name, len(names), o, e))
        late = [t for t, after in relayed if after]
        check(relayed and not late, "hub match of %d: no signal after the launch: %s" % (len(names), late[:8]))
        print("hub match of %d: running after %s ms" % (len(names), [o.get("running_ms") for o, _ in outs]))
        lobby.stop()
    names = ["h", "g", "g2"]
    lobby, relayed = hub_lobby(names, ["g"], drop=("g2",))
    outs = run_room(lobby, names, "match", "2000")
    want = {"h": '"Ng2" (seat 2) is not connected over ICE', "g2": "this client is not connected to the host over ICE"}
    for (o, e), name in zip(outs, names):
        if name in want:
            check(o.get("launch_pending") == "0" and o.get("last_error") == "ice_not_connected" and
                  o.get("launch_error") == want[name] and o.get("start") == "-5",
                  "hub match %s with g2 unconnected: refused with the capture's reason: %s %s" % (name, o, e))
        else:
            check(o.get("launch_pending") == "1" and o.get("start") == "0" and "running_ms" not in o,
                  "hub match g with g2 unconnected: adopted, never running: %s %s" % (o, e))
    lobby.stop()


def test_ice_probe():
    """The waiting room's ICE round-trip probe between two processes: the server hands out TURN
    credentials (a TURN server that is not there: host candidates connect), relays the room
    signals to the other player; the host (the side that pings) measures its guest, both agents
    complete and the pair's direct path is reported. With the guest five seconds late (longer
    than the probe's relay fallback window: a slow start under load), the host's first signals
    wait at the server and reach the guest in the same read as its room message, and the window
    counts from the guest's answer, so the direct path is still the one taken."""
    for guests_last in (False, True):
        room = RoomServer(["h", "g"], turn=("127.0.0.1", 9, "u", "p"))
        lobby = Lobby(on_open=room.play)
        late = " (guest late)" if guests_last else ""
        for (out, e), n in zip(run_room(lobby, ["h", "g"], "probe", guests_last=guests_last, late_s=5),
                               ("h", "g")):
            check(out.get("done") == "1", "ice probe %s%s: finished: %s %s" % (n, late, out, e))
            if n == "h":
                check(int(out.get("rtt", "-1")) >= 0, "ice probe%s: the host measured its guest: %s" % (late, out))
            print("ice probe %s%s: rtt %s ms after %s ms" % (n, late, out.get("rtt"), out.get("probe_ms")))
            check("direct" in room.paths[n], "ice probe %s%s: the direct path was reported: %s" % (n, late, room.paths[n]))
        lobby.stop()


class ProbeEcho:
    """UDP echo of the latency probe: the first probe answered after 400 ms, later ones at once."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.probes = []
        self.running = True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.running:
            try:
                data, peer = self.sock.recvfrom(64)
            except socket.timeout:
                continue
            self.probes.append(data)
            if len(self.probes) == 1:
                time.sleep(0.4)
            self.sock.sendto(data, peer)

    def stop(self):
        self.running = False
        self.thread.join(2)
        self.sock.close()


MAGIC = 0x4D41544D


def test_automatch():
    echo = ProbeEcho()
    probe = {"endpoint": "127.0.0.1:%d" % echo.port, "magic": MAGIC}
    sets = [{"id": "", "label": "blank"}] + [{"id": "r%d" % i, "label": "R%d" % i} for i in range(9)]
    conns = []

    async def play(ws):
        got = []
        conns.append(got)
        async for m in ws:
            got.append(m)
            op = json.loads(m)["op"]
            if op == "automatch_rulesets":
                await ws.send(json.dumps({"op": "automatch_rulesets_ok", "probe": probe, "rulesets": sets}))
            elif op == "automatch_queue":
                await ws.send(json.dumps({"op": "automatch_queued", "ticket_id": "t1", "titles": [{"pool": 4}]}))
            elif op == "automatch_rtt":
                await ws.send(json.dumps({"op": "automatch_found", "match_id": "m1",
                                          "opponent": {"handle": "Rival"}}))
            elif op == "automatch_accept":
                await ws.send(json.dumps({"op": "automatch_accept_ok", "accept": True}))
                await ws.send(json.dumps({"op": "joined", "lobby_id": "L9", "host_player_id": "h",
                                          "slots": [member("h", 0), member("me", 1)]}))

    lobby = Lobby(on_open=play)
    out = drive("automatch", lobby.url())
    time.sleep(0.2)
    am = out.get("am", {})
    check(out.get("rulesets_1") == 0 and out.get("rulesets_2") == 0 and out.get("available") == 1,
          "automatch: rulesets arrived: %s" % out)
    check(am.get("nofp", {}).get("rulesets") == 8, "automatch: eight rulesets kept: %s" % am.get("nofp"))
    check(out.get("queue_nofp") == -1 and am.get("nofp", {}).get("state") == 4 and
          am["nofp"]["error"] == "this build cannot fingerprint its disc, so it cannot queue",
          "automatch: no fingerprint: %s" % am.get("nofp"))
    check(out.get("queue") == 0 and am.get("found", {}).get("state") == 2 and am["found"]["pool"] == 4,
          "automatch: queued then found: %s" % am.get("found"))
    check(out.get("accept") == 0 and am.get("room", {}).get("room") == 1 and am["room"]["state"] == 0,
          "automatch: the room came from automatch: %s" % am.get("room"))
    check(am.get("disconnected", {}).get("rulesets") == 0 and am["disconnected"]["rtt"] == -1,
          "automatch: a disconnect forgets rulesets and round trip: %s" % am.get("disconnected"))
    ops = [[json.loads(m)["op"] for m in c] for c in conns]
    check(len(ops) == 2 and ops[0] == ["automatch_rulesets", "automatch_queue", "automatch_rtt", "automatch_accept"],
          "automatch: first connection's ops %s" % ops)
    check(len(ops) == 2 and ops[1] == ["automatch_rulesets", "automatch_queue"],
          "automatch: asked again after the reconnect: %s" % ops)
    if len(ops) == 2 and len(ops[0]) == 4 and len(ops[1]) == 2:
        title = {"game_name": "Game", "game_version": "1.0.17", "disc_fp": "c" * 64, "ruleset_id": "r0", "max_slots": 2}
        want = {"op": "automatch_queue", "titles": [title], "mods_enabled": True, "mod_exempt": ["m.a", "m.b", "m.c"]}
        check(loads_pairs(conns[0][1]) == pairs(want), "automatch: queue op %s" % conns[0][1])
        rtt = json.loads(conns[0][2])["rtt_ms"]
        check(350 <= rtt <= 2000 and am["found"]["rtt"] == rtt, "automatch: the late round trip %d" % rtt)
        q2 = json.loads(conns[1][1])
        check(q2["titles"][0]["ruleset_id"] == "r3" and q2["mods_enabled"] is False and q2["mod_exempt"] == [] and
              0 <= q2.get("rtt_ms", -1) < 350 and list(q2)[-1] == "rtt_ms",
              "automatch: the measured round trip in the queue op: %s" % conns[1][1])
    check(len(echo.probes) == 2 and all(len(p) == 14 and struct.unpack("<IHI", p[:10])[:2] == (MAGIC, 200)
                                        and p[10:] == bytes(4) for p in echo.probes)
          and echo.probes[0][6:10] != echo.probes[1][6:10],
          "automatch: two 14-byte probes with their own nonces: %s" % [p.hex() for p in echo.probes])
    echo.stop()
    lobby.stop()


def test_urls():
    lobby = Lobby()
    out = drive("open", lobby.url("/rooms/a"))
    time.sleep(0.2)
    check(out.get("open") == 1 and [c["path"] for c in lobby.conns] == ["/rooms/a"],
          "url: port and path kept: %s" % [c["path"] for c in lobby.conns])
    lobby.stop()
    probe = socket.socket()
    try:
        probe.bind(("127.0.0.1", 8765))
        probe.close()
        lobby = Lobby(port=8765)
        out = drive("open", "127.0.0.1")
        time.sleep(0.2)
        check(out.get("open") == 1 and [c["path"] for c in lobby.conns] == ["/"], "url: a bare host on 8765 with /")
        lobby.stop()
    except OSError:
        print("port 8765 busy: bare-host case skipped")
    out = drive("unreachable", "ws://127.0.0.1:abc")
    check(out.get("connect") == 0 and out.get("connecting") == 0 and out.get("connected") == 0,
          "url: a port that is no number is unreachable: %s" % out)
    out = drive("unreachable", "wss://127.0.0.1/")
    check(out.get("connect") == -1, "url: the secure scheme is refused")


for test in (test_ops, test_queue, test_ping, test_frames, test_upgrades, test_cancel, test_urls, test_script, test_hub, test_hub_match,
             test_ice_probe, test_automatch):
    if len(sys.argv) > 2 and test.__name__ not in sys.argv[2:]:
        continue
    test()
    print(test.__name__, "done", flush=True)
print("FAILS:", len(FAILS))
sys.exit(1 if FAILS else 0)
