#!/usr/bin/env python3
"""Our agent and an independent ICE implementation (aioice_peer.py on python3-aioice), signals
carried through ice_sdp_adapter.py: they connect over loopback and 2,000 datagrams of 1..1,200
bytes come back from the echo byte for byte and in order.

    ice_aioice.py ICE_DRIVER"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
from ice_link import link  # noqa: E402


def main():
    driver = sys.argv[1]
    count = "2000"
    a, b = link([driver, "--bind", "127.0.0.1", "--controlling", "--count", count],
                [sys.executable, os.path.join(HERE, "aioice_peer.py"), count], timeout=120)
    fails = []
    if not a.done or not a.done["ok"] or a.done["received"] != int(count):
        fails.append(f"our side: {a.done}; stderr:\n{''.join(a.stderr[-20:])}")
    elif a.done["path"] not in ("host", "prflx"):
        fails.append(f"our side's path: {a.done['path']}")
    if not b.done:
        fails.append(f"aioice side: no result; stderr:\n{''.join(b.stderr[-20:])}")
    for f in fails:
        print("FAIL:", f)
    print("ok" if not fails else f"{len(fails)} failures")
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main())
