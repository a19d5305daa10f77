#!/usr/bin/env python3
"""An ICE peer on python3-aioice (another implementation than ours) speaking ice_driver's JSON
signal lines on standard input and output: it answers our description as the controlled side
over loopback, echoes every datagram that arrives, and reports {"done":...} after COUNT.

    aioice_peer.py COUNT"""
import asyncio
import json
import os
import sys

import aioice
import aioice.ice

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ice_sdp_adapter import candidate_body, make_description, parse_description  # noqa: E402

# Loopback only, so the link stays on this machine.
aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]


def emit(msg):
    sys.stdout.write(json.dumps(msg) + "\n")
    sys.stdout.flush()


async def main():
    count = int(sys.argv[1])
    conn = aioice.Connection(ice_controlling=False, components=1, use_ipv6=False)
    loop = asyncio.get_running_loop()
    described = asyncio.Event()
    eof = asyncio.Event()

    async def read_signals():
        while True:
            line = await loop.run_in_executor(None, sys.stdin.readline)
            if not line:
                eof.set()
                return
            msg = json.loads(line)
            if msg.get("sig") == 2 and not described.is_set():
                ufrag, pwd, cands = parse_description(msg["text"])
                conn.remote_username, conn.remote_password = ufrag, pwd
                for c in cands:
                    await conn.add_remote_candidate(aioice.Candidate.from_sdp(c))
                described.set()
            elif msg.get("sig") == 4:
                await conn.add_remote_candidate(aioice.Candidate.from_sdp(candidate_body(msg["text"])))
            elif msg.get("sig") == 5:
                await conn.add_remote_candidate(None)

    reader = asyncio.create_task(read_signals())
    await described.wait()
    await conn.gather_candidates()
    emit({"sig": 1, "flag": 0, "text": make_description(conn.local_username, conn.local_password,
                                                         [c.to_sdp() for c in conn.local_candidates])})
    emit({"sig": 5, "flag": 0, "text": ""})
    await conn.connect()
    emit({"state": 4})
    echoed = 0
    while echoed < count:
        data = await conn.recv()
        await conn.send(data)
        echoed += 1
    emit({"done": True, "ok": True, "error": "", "sent": echoed, "received": echoed, "drops": 0, "path": "host"})
    await eof.wait()
    reader.cancel()
    await conn.close()


if __name__ == "__main__":
    asyncio.run(main())
