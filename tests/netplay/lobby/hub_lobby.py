"""The server side of a room whose relay runs over the host's ICE hub, for lobby_server.py (in
its own process) and, run as a program, inside a network namespace:

    hub_lobby.py ADDRESS PORT NAMES LAUNCH_WHEN [TURN_HOST TURN_PORT USER PASS]

(NAMES and LAUNCH_WHEN comma-separated) prints "ready", serves until every player left (60 s at
most) and prints the relayed signals as one JSON line."""
import asyncio
import json
import sys

import websockets


class HubRoom:
    """Relays the hubs' signals by player id (none from or to a player in drop) and launches once
    every player in launch_when said "connected"; relayed keeps [type, sent after the launch] for
    each signal. With turn (host, port, user, password) the room comes after the credentials.
    Signals for a player not yet in the room wait for it, as they would in a real room."""

    def __init__(self, names, launch_when, drop=(), turn=None):
        self.names, self.launch_when, self.drop, self.turn = names, set(launch_when), drop, turn
        self.caps = {"v": 1, "relay": "host", "relay_via": "ice"}
        self.slots = [{"slot": i, "player_id": n, "display_name": "N" + n} for i, n in enumerate(names)]
        self.socks, self.connected, self.relayed, self.launched, self.left = {}, set(), [], False, 0
        self.waiting = {n: [] for n in names}  # a player's signals until its room message went

    async def room(self, ws, me):
        await ws.send(json.dumps({"op": "created" if me == "h" else "joined", "lobby_id": "L", "host_player_id": "h",
                                  "player_count": len(self.names), "max_slots": len(self.names),
                                  "match_caps": self.caps, "slots": self.slots}))
        waiting, self.waiting[me] = self.waiting[me], None
        for m in waiting:
            await ws.send(m)

    async def play(self, ws):
        me = ws.path.strip("/")
        self.socks[me] = ws
        await ws.send(json.dumps({"op": "welcome", "player_id": me}))
        if not self.turn:
            await self.room(ws, me)
        async for m in ws:
            j = json.loads(m)
            op = j.get("op")
            if op == "get_turn_credentials" and self.turn:
                host, port, user, password = self.turn
                await ws.send(json.dumps({"op": "turn_credentials", "ok": True, "stun_host": host, "stun_port": port,
                                          "turn_host": host, "turn_port": port, "username": user,
                                          "password": password}))
                await self.room(ws, me)
            elif op == "signal":
                to = j.get("to_player_id") or ("g" if me == "h" else "h")  # addressed by the hubs
                self.relayed.append([j["type"], self.launched])
                if to in self.waiting and me not in self.drop and to not in self.drop:
                    m = json.dumps({"op": "signal", "type": j["type"], "flag": j["flag"], "text": j["text"],
                                    "from_player_id": me})
                    if self.waiting[to] is None:
                        await self.socks[to].send(m)
                    else:
                        self.waiting[to].append(m)
            elif op == "server_chat" and j.get("text") == "connected":
                self.connected.add(me)
                if self.connected >= self.launch_when and not self.launched:
                    self.launched = True
                    for w in self.socks.values():
                        await w.send(json.dumps({"op": "launch", "transport": "host", "relay_via": "ice",
                                                 "player_count": len(self.names), "max_slots": len(self.names),
                                                 "session_id": 77, "match_caps": self.caps, "slots": self.slots}))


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
    hub = HubRoom(sys.argv[3].split(","), sys.argv[4].split(","), turn=turn)
    asyncio.run(serve(sys.argv[1], int(sys.argv[2]), hub))
    print(json.dumps(hub.relayed), flush=True)
