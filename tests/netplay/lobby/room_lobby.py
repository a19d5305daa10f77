"""The server side of a seated room for the multi-process lobby tests: lobby_server.py runs it
in its own process and the namespace tests run it as a program inside a namespace:

    room_lobby.py ADDRESS PORT NAMES LAUNCH_WHEN|- [TURN_HOST TURN_PORT USER PASS]

(NAMES and LAUNCH_WHEN comma-separated; "-": a plain room, no relay over ICE and no launch)
prints "ready", serves until every player left (60 s at most) and prints one JSON line:
{"relayed": [[type, after the launch], ...], "paths": {player: [path reports]}}."""
import asyncio
import json
import sys

import websockets


class RoomServer:
    """Relays the room's signals to the player named (to_player_id, else the host's other side),
    none from or to a player in drop. With launch_when the room's relay runs over the host's ICE
    hub and the launch goes out once every player in it said "connected"; without it the room
    is a plain one. With turn (host, port, user, password) each player's room message follows
    its credentials, which then name that server for STUN and TURN. Signals for a player not
    yet in the room wait for it, as in a real room."""

    def __init__(self, names, launch_when=None, drop=(), turn=None):
        self.names, self.drop, self.turn = names, drop, turn
        self.launch_when = set(launch_when) if launch_when else None
        self.caps = {"v": 1, "relay": "host", "relay_via": "ice"} if launch_when else None
        self.slots = [{"slot": i, "player_id": n, "display_name": "N" + n} for i, n in enumerate(names)]
        self.socks, self.connected, self.relayed, self.launched, self.left = {}, set(), [], False, 0
        self.paths = {n: [] for n in names}
        self.waiting = {n: [] for n in names}  # a player's signals until its room message went

    def room_message(self, op):
        m = {"op": op, "lobby_id": "L", "host_player_id": "h", "player_count": len(self.names),
             "max_slots": len(self.names), "slots": self.slots}
        if self.caps:
            m["match_caps"] = self.caps
        return m

    async def enter(self, ws, me):
        await ws.send(json.dumps(self.room_message("created" if me == "h" else "joined")))
        waiting, self.waiting[me] = self.waiting[me], None
        for m in waiting:
            await ws.send(m)

    async def play(self, ws):
        me = ws.path.strip("/")
        self.socks[me] = ws
        await ws.send(json.dumps({"op": "welcome", "player_id": me}))
        if not self.turn:
            await self.enter(ws, me)
        async for m in ws:
            j = json.loads(m)
            op = j.get("op")
            if op == "get_turn_credentials" and self.turn and self.waiting[me] is not None:
                host, port, user, password = self.turn
                await ws.send(json.dumps({"op": "turn_credentials", "ok": True, "stun_host": host, "stun_port": port,
                                          "turn_host": host, "turn_port": port, "username": user,
                                          "password": password}))
                await self.enter(ws, me)
            elif op == "signal":
                to = j.get("to_player_id") or ("g" if me == "h" else "h")
                self.relayed.append([j["type"], self.launched])
                if to in self.waiting and me not in self.drop and to not in self.drop:
                    m = json.dumps({"op": "signal", "type": j["type"], "flag": j["flag"], "text": j["text"],
                                    "from_player_id": me})
                    if self.waiting[to] is None:
                        await self.socks[to].send(m)
                    else:
                        self.waiting[to].append(m)
            elif op == "path_report":
                self.paths[me].append(j.get("path"))
            elif op == "server_chat" and j.get("text") == "connected" and self.launch_when:
                self.connected.add(me)
                if self.connected >= self.launch_when and not self.launched:
                    self.launched = True
                    launch = dict(self.room_message("launch"), transport="host", relay_via="ice", session_id=77)
                    for w in self.socks.values():
                        await w.send(json.dumps(launch))


async def serve(address, port, room):
    async def handler(ws, path=None):
        try:
            await room.play(ws)
        except websockets.ConnectionClosed:
            pass
        room.left += 1

    async with websockets.serve(handler, address, port):
        print("ready", flush=True)
        for _ in range(600):
            if room.left >= len(room.names):
                break
            await asyncio.sleep(0.1)


if __name__ == "__main__":
    turn = (sys.argv[5], int(sys.argv[6]), sys.argv[7], sys.argv[8]) if len(sys.argv) > 8 else None
    server = RoomServer(sys.argv[3].split(","), None if sys.argv[4] == "-" else sys.argv[4].split(","), turn=turn)
    asyncio.run(serve(sys.argv[1], int(sys.argv[2]), server))
    print(json.dumps({"relayed": server.relayed, "paths": server.paths}), flush=True)
