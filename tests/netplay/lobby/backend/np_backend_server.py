#!/usr/bin/env python3
"""The launcher netplay back end against a lobby server of ours (python3-websockets on
loopback), driven through its table by np_backend_driver as the launcher drives it:

- connect, pump and the room list: the hello names the game, rows are copied field by field,
  scope 2 shows only the online rows and scope 1 none of them, bad row indices give nothing;
- the player name: empty shows "Player" and leaves settings.toml alone, a name is saved
  (read back with tomllib), a settings.toml that does not parse is neither changed nor saved;
  the same lobby URL twice initialises the account sign-in once;
- rooms: create with 7777 held binds 7778 in the caller's buffer, "7777" with 7777 held is -4,
  a modded create is refused with its line while the mod plan has an error (thirteen enabled
  packages); join without an endpoint uses "0.0.0.0:7778"; members with their host, local and latency rules; move, kick
  and leave as the server sees them;
- the ready message: re-sent within 1,000 ms after the server cleared it, at once when the
  memory-card offer or the installed mods change, not more than once a second while not ready;
- chat: a 300-character room line reaches the server as its first 255 characters, control
  characters go, a line of nothing else is refused; the server's room and server-wide lines
  come back field by field;
- the external address from a Python HTTP server answering the caller's address.

    np_backend_server.py NP_BACKEND_DRIVER"""
import asyncio
import http.server
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import tomllib

import websockets

from ip_echo import Echo

DRIVER = sys.argv[1]
FAILS = []


def check(cond, what):
    if not cond:
        FAILS.append(what)
        print("FAIL:", what, flush=True)


class Lobby:
    """A scripted lobby server: welcomes the client as "me", answers list, create and join with
    the rooms and members the test set, and keeps every op with its arrival time."""

    def __init__(self):
        self.ops = []
        self.rooms = []
        self.members = None  # the room's slots as the server announces them
        self.ws = None
        self.loop = asyncio.new_event_loop()
        ready = threading.Event()

        async def handler(ws, path=None):
            self.ws = ws
            await ws.send(json.dumps({"op": "welcome", "player_id": "me"}))
            try:
                async for m in ws:
                    j = json.loads(m)
                    self.ops.append((time.monotonic(), j))
                    await self.answer(ws, j)
            except websockets.ConnectionClosed:
                pass

        async def start():
            self.server = await websockets.serve(handler, "127.0.0.1", 0)
            self.port = self.server.sockets[0].getsockname()[1]
            ready.set()

        threading.Thread(target=lambda: (self.loop.run_until_complete(start()), self.loop.run_forever()),
                         daemon=True).start()
        ready.wait(5)

    def room(self, op):
        slots = self.members or [{"slot": 0, "player_id": "me", "display_name": "Me"}]
        return {"op": op, "lobby_id": "L1", "host_player_id": "me" if op == "created" else "h",
                "player_count": len(slots), "max_slots": 3, "slots": slots}

    async def answer(self, ws, j):
        op = j.get("op")
        if op == "list":
            await ws.send(json.dumps({"op": "lobby_list", "lobbies": self.rooms}))
        elif op == "create":
            await ws.send(json.dumps(self.room("created")))
        elif op == "join":
            await ws.send(json.dumps(self.room("joined")))
        elif op == "leave":
            await ws.send(json.dumps({"op": "left"}))

    def push(self, message):
        asyncio.run_coroutine_threadsafe(self.ws.send(json.dumps(message)), self.loop).result(5)

    def of(self, name):
        return [(t, j) for t, j in self.ops if j.get("op") == name]

    def url(self):
        return "ws://127.0.0.1:%d" % self.port


class Driver:
    def __init__(self, env=None):
        e = dict(os.environ)
        e.update(env or {})
        self.p = subprocess.Popen([DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=e)

    def __call__(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()
        out = self.p.stdout.readline()
        check(out, "driver answered %r" % line)
        return json.loads(out) if out else {}

    def close(self):
        self.p.stdin.write("quit\n")
        self.p.stdin.flush()
        check(self.p.wait(10) == 0, "driver ended cleanly")


def connected(lobby, home, env=None):
    d = Driver(dict(env or {}, HOME=home, XDG_CONFIG_HOME=home))
    d("url " + lobby.url())
    r = d("connect")
    check(r["rc"] == 0 and r["connected"] == 1 and r["player_id"] == "me", "connect: %s" % r)
    return d


def room_list(home):
    lobby = Lobby()
    lobby.rooms = [{"lobby_id": "id-%d" % i, "name": "Room %d" % i, "game_name": "Test Game",
                    "game_version": "", "player_count": i + 1, "max_slots": 4, "has_password": i % 2 == 1,
                    "host_country": "SE", "allow_spectators": True, "max_spectators": 3, "spectator_count": 2}
                   for i in range(3)]
    lobby.rooms.append(dict(lobby.rooms[0], lobby_id="other", game_name="Other Game"))
    d = connected(lobby, home)
    d("pump 300")
    lists = len(lobby.of("list"))  # the client's own after its hello
    d("list")
    d("pump 300")
    hello = lobby.of("hello")
    check(hello and hello[0][1].get("game_name") == "Test Game", "hello names the game: %s" % hello)
    check(len(lobby.of("list")) == lists + 1, "one list request: %s" % lobby.ops)
    r = d("rows")
    check(r["count"] == 3 and len(r["rows"]) == 3 and r["null_row"] == 0, "three online rows: %s" % r)
    for i, row in enumerate(r["rows"]):
        want = {"id": "id-%d" % i, "name": "Room %d" % i, "game": "Test Game", "version": "dev",
                "players": i + 1, "slots": 4, "password": i % 2, "rtt": -1, "country": "SE",
                "allow_spec": 1, "max_spec": 3, "spec": 2}
        check(row == want, "row %d copied field by field: %s" % (i, row))
    d("scope 2")
    check(d("rows")["count"] == 3, "scope 2: online rows")
    d("scope 1")
    d("list")
    d("pump 200")
    check(len(lobby.of("list")) == lists + 1, "scope 1 asks the server for nothing")
    check(d("rows") == {"count": 0, "rows": [], "null_row": 0}, "scope 1: no online rows")
    d.close()


def names_and_settings(home):
    lobby = Lobby()
    settings = os.path.join(home, "settings.toml")
    with open(settings, "w") as f:
        f.write('[netplay]\nlobby_url = "ws://keep.test:1"\n')
    d = connected(lobby, home, {"PSX_NET_LOBBY_URL": "ws://default.test:9"})
    d("settings " + settings)
    before = open(settings, "rb").read()
    check(d("name")["name"] == "Player", "an empty name shows Player")
    check(open(settings, "rb").read() == before, "an empty name saves nothing")
    long_name = "N" * 20 + "\x01\x02" + "x" * 278
    d("name Ann B")
    with open(settings, "rb") as f:
        t = tomllib.load(f)
    check(t.get("netplay", {}).get("player_name") == "Ann B", "the name saved: %s" % t)
    check(t["netplay"].get("lobby_url") == "ws://keep.test:1", "other settings kept: %s" % t)
    d("url " + lobby.url() + "/x")
    with open(settings, "rb") as f:
        t = tomllib.load(f)
    check(t["netplay"].get("lobby_url") == lobby.url() + "/x", "the URL saved: %s" % t)
    # An empty URL is the default's text, kept even if the default changes later.
    check(d("url -")["url"] == "ws://default.test:9", "an empty URL is the default")
    with open(settings, "rb") as f:
        t = tomllib.load(f)
    check(t["netplay"].get("lobby_url") == "ws://default.test:9", "the default's text saved: %s" % t)
    with open(settings, "w") as f:
        f.write("[netplay\nplayer_name = 'x'\n")
    broken = open(settings, "rb").read()
    r = d("name Bob")
    check(r["name"] == "Bob", "the name shown even when it cannot be saved")
    d("url ws://127.0.0.1:1")
    check(open(settings, "rb").read() == broken, "a broken settings.toml is neither changed nor saved")
    r = d("name " + long_name)
    check(len(r["name"]) < 300, "a 300-byte name is cut to the lobby's limit: %d" % len(r["name"]))
    # The account sign-in is bound once per URL: a second set of the same URL does not init it
    # again, so the host an init elsewhere parsed stays.
    d("url ws://acct.test:4000")
    check(d("account_host")["host"] == "acct.test", "the account follows the URL")
    d("account_init ws://elsewhere.test:5000")
    d("url ws://acct.test:4000")
    d("pump 20")
    check(d("account_host")["host"] == "elsewhere.test", "the same URL twice initialises the account once")
    d("url ws://third.test:4000")
    check(d("account_host")["host"] == "third.test", "a new URL initialises it again")
    d.close()


def rooms(home):
    lobby = Lobby()
    d = connected(lobby, home)
    held = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        held.bind(("0.0.0.0", 7777))
    except OSError:
        held.close()
        held = None
        print("note: 7777 is in use elsewhere; the port search is checked from it all the same")
    r = d("create Bad 7777")
    check(r["rc"] == -4, "'7777' without a colon with 7777 taken gives -4: %s" % r)
    # Thirteen enabled packages: the mod plan cannot be built, so no modded room.
    many = os.path.join(home, "many_mods")
    p = subprocess.run([DRIVER], input="mods %s 13\ncreate Modded -\nquit\n" % many, capture_output=True,
                       text=True, timeout=30)
    check("corvane: cannot create modded lobby: too many enabled mods for lobby caps\n" in p.stderr,
          "the modded create's line: %r" % p.stderr)
    check(json.loads(p.stdout.splitlines()[1])["rc"] == -1, "a modded create is refused")
    r = d("create Room 0.0.0.0:7777")
    check(r["rc"] == 0 and r["bind"] == "0.0.0.0:7778", "7777 taken binds 7778: %s" % r)
    d("pump 200")
    create = lobby.of("create")
    check(len(create) == 1 and create[0][1].get("host_bind") == "0.0.0.0:7778"
          and create[0][1].get("name") == "Room", "the server gets the moved bind: %s" % create)
    room = d("room")
    check(room["in"] == 1 and room["host"] == 1 and room["slots"] == 3, "hosting: %s" % room)
    m = d("members")
    check(m["count"] == 1 and len(m["members"]) == 1 and m["members"][0]["self"] == 1
          and m["members"][0]["host"] == 1 and m["null_row"] == 0, "one member: %s" % m)
    lobby.push({"op": "lobby_update", "host_player_id": "me", "player_count": 3, "max_slots": 3, "slots": [
        {"slot": 0, "player_id": "me", "display_name": "Me", "ready": True, "country": "SE", "account": "acc",
         "bios_offer": {"v": 1, "prefer": "openbios", "can_scph1001": True},
         "memcard_offer": {"v": 1, "has_card": True, "share": False}},
        {"slot": 2, "player_id": "p2", "display_name": "Two"},
        {"slot": 3, "player_id": "", "display_name": "Anon"}]})
    d("pump 200")
    for seat, ms in ((0, 99), (2, 40), (3, 55)):
        d("rtt %d %d" % (seat, ms))
    m = d("members")
    check(m["count"] == 3, "three members: %s" % m)
    seats = {x["seat"]: x for x in m["members"]}
    check(sorted(seats) == [0, 2, 3], "members by seat: %s" % m)
    me, two, anon = seats.get(0, {}), seats.get(2, {}), seats.get(3, {})
    check(me.get("host") == 1 and me.get("self") == 1 and me.get("latency") == -1, "host is local: %s" % me)
    check(me.get("bios") == 1 and me.get("scph") == 1 and me.get("prefer_open") == 1 and me.get("card") == 1
          and me.get("has_card") == 1 and me.get("share") == 0 and me.get("country") == "SE"
          and me.get("account") == "acc" and me.get("ready") == 1, "offers copied: %s" % me)
    check(two.get("host") == 0 and two.get("self") == 0 and two.get("latency") == 40, "a guest: %s" % two)
    check(anon.get("latency") == 55, "latency by seat: %s" % anon)
    check(anon.get("host") == 0 and anon.get("self") == 0, "no id: host only at seat 0: %s" % anon)
    check(d("move 2 1")["rc"] == 0 and d("kick 2")["rc"] == 0, "the host moves and kicks")
    check(d("move 1 1")["rc"] == -1 and d("move -1 2")["rc"] == -1, "equal or negative seats refused")
    d("pump 200")
    mv, kk = lobby.of("move"), lobby.of("kick")
    check([j for _, j in mv] == [{"op": "move", "from_slot": 2, "to_slot": 1}], "move as sent: %s" % mv)
    check([j for _, j in kk] == [{"op": "kick", "slot": 2}], "kick as sent: %s" % kk)
    d("leave")
    d("pump 200")
    check(len(lobby.of("leave")) == 1 and d("room")["in"] == 0, "left")
    check(d("room")["slots"] == 0 and d("move 0 1")["rc"] == -1, "outside a room: no seats, no moves")
    # A guest: join without an endpoint, members as a guest sees them.
    lobby.members = [{"slot": 0, "player_id": "h", "display_name": "Host"},
                     {"slot": 1, "player_id": "me", "display_name": "Me"}]
    r = d("join L1 -")
    check(r["rc"] == 0 and r["endpoint"] == "0.0.0.0:7778", "join without an endpoint: %s" % r)
    check(d("join L1 null")["rc"] == 0, "join with no buffer")
    d("pump 200")
    joins = lobby.of("join")
    check(joins and all(j.get("guest_bind") == "0.0.0.0:7778" for _, j in joins), "the join op: %s" % joins)
    m = d("members")
    check(m["count"] == 2 and [x["host"] for x in m["members"]] == [1, 0]
          and [x["self"] for x in m["members"]] == [0, 1], "a guest's members: %s" % m)
    check(d("kick 0")["rc"] == -1 and d("move 0 1")["rc"] == -1, "a guest cannot kick or move")
    d("leave")
    d.close()
    if held:
        held.close()


def ready_resend(home):
    lobby = Lobby()
    lobby.members = [{"slot": 0, "player_id": "h", "display_name": "Host"},
                     {"slot": 1, "player_id": "me", "display_name": "Me"}]
    d = connected(lobby, home)
    d("join L1 -")
    d("pump 300")
    first = lobby.of("set_ready")
    check(len(first) == 1, "the first pump in a room announces ready once: %d" % len(first))
    # The server shows this player not ready: the pump sends ready again after 1 s at most,
    # and not more than once a second.
    d("pump 2300")
    again = lobby.of("set_ready")
    gaps = [b[0] - a[0] for a, b in zip(again, again[1:])]
    check(2 <= len(again) <= 4 and all(0.9 <= g <= 1.5 for g in gaps), "re-sent once a second: %s" % gaps)
    lobby.push({"op": "lobby_update", "host_player_id": "h", "player_count": 2, "slots": [
        {"slot": 0, "player_id": "h"}, {"slot": 1, "player_id": "me", "ready": True}]})
    d("pump 300")
    n = len(lobby.of("set_ready"))
    d("pump 1500")
    check(len(lobby.of("set_ready")) == n, "nothing re-sent while the server shows ready")
    t0 = time.monotonic()
    d("memcard 1 1")
    d("pump 100")
    changed = lobby.of("set_ready")[n:]
    check(len(changed) == 1 and changed[0][0] - t0 < 0.5
          and changed[0][1].get("memcard_offer") == {"v": 1, "has_card": True, "share": True},
          "a memory-card change sends ready at once: %s" % changed)
    d("pump 300")
    check(len(lobby.of("set_ready")) == n + 1, "one message per change")
    d("memcard 0 1")
    d("pump 100")
    check(len(lobby.of("set_ready")) == n + 2, "a changed has-card word sends ready at once")
    n += 1
    mods = os.path.join(home, "mods")
    d("mods %s 1" % mods)
    d("pump 100")
    check(len(lobby.of("set_ready")) == n + 2, "a mod offer change sends ready at once")
    d("mods %s 1" % mods)
    d("pump 300")
    check(len(lobby.of("set_ready")) == n + 2, "the same mod offer again sends nothing")
    lobby.push({"op": "lobby_update", "host_player_id": "h", "player_count": 2, "slots": [
        {"slot": 0, "player_id": "h"}, {"slot": 1, "player_id": "me", "ready": False}]})
    t1 = time.monotonic()
    d("pump 1300")
    cleared = lobby.of("set_ready")[n + 2:]
    check(cleared and cleared[0][0] - t1 <= 1.3, "after the server cleared it: within 1 s: %s" %
          [t - t1 for t, _ in cleared])
    d.close()


def chat(home):
    lobby = Lobby()
    d = connected(lobby, home)
    check(d("chat hi")["rc"] == -1, "no room chat outside a room")
    check(d("create Den 0.0.0.0:0")["rc"] == 0, "created")
    d("pump 100")
    long_line = "".join(chr(ord("a") + i % 26) for i in range(300))
    sent = [d("chat " + long_line), d("chat x\x01y\x1fz"), d("chat \x01\x02\x1f"), d("server_chat " + long_line)]
    check([r["rc"] for r in sent] == [0, 0, -1, 0], "sent: %s" % sent)
    d("pump 200")
    room = [j["text"] for _, j in lobby.of("chat")]
    check(room == [long_line[:255], "xyz"], "the room lines as the server got them: %s" % room)
    server = [j for _, j in lobby.of("server_chat")]
    check(len(server) == 1 and server[0]["text"] == long_line[:255] and server[0]["game_name"] == "Test Game",
          "the server-wide line: %s" % server)
    lobby.push({"op": "chat", "text": "hello", "from_player_id": "g", "from": "Gus", "mid": "m-1",
                "from_account": "acc-g"})
    lobby.push({"op": "server_chat", "text": "anyone?", "from_player_id": "x", "from": "Xi", "mid": "s-1",
                "from_account": "acc-x"})
    d("pump 200")
    rows = d("chats")
    check(rows["room"] and rows["room"][-1] == {"from": "Gus", "text": "hello", "mid": "m-1", "account": "acc-g",
                                                "self": 0, "system": 0, "seq": rows["room"][-1]["seq"]},
          "the room line: %s" % rows["room"])
    check(rows["server"] and rows["server"][-1]["from"] == "Xi" and rows["server"][-1]["mid"] == "s-1"
          and rows["server"][-1]["account"] == "acc-x", "the server line: %s" % rows["server"])
    d("leave")
    check(d("create Den2 0.0.0.0:0")["rc"] == 0, "created again")
    d("pump 100")
    check(d("chats")["room"] == [], "the next room starts with an empty room chat")
    d.close()


def external_address():
    srv = http.server.HTTPServer(("127.0.0.1", 0), Echo)
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    d = Driver({"PSX_NET_IP_ECHO": "127.0.0.1:%d" % srv.server_port})
    r = d("extip")
    check(r["rc"] == 1 and r["ip"] == "127.0.0.1", "the caller's address: %s" % r)
    check(Echo.seen and Echo.seen[0][0] == "/" and Echo.seen[0][1].get("User-Agent") == "corvane-netplay/1.0"
          and Echo.seen[0][1].get("Connection") == "close" and Echo.seen[0][1].get("Host") == "127.0.0.1", "the request: %s" % Echo.seen)
    d.close()
    srv.shutdown()
    # Nothing listening: 0, the buffer untouched.
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    d = Driver({"PSX_NET_IP_ECHO": "127.0.0.1:%d" % port})
    r = d("extip")
    check(r["rc"] == 0 and r["ip"] == "untouched", "refused: %s" % r)
    d.close()


def main():
    with tempfile.TemporaryDirectory() as home:
        for test in (room_list, names_and_settings, rooms, ready_resend, chat):
            print("--", test.__name__, flush=True)
            test(home)
    print("-- external_address", flush=True)
    external_address()
    if FAILS:
        print("%d failure(s)" % len(FAILS))
        sys.exit(1)
    print("all passed")


main()
