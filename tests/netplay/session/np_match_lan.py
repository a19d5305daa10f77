#!/usr/bin/env python3
"""Two processes of ours start a match over LAN on loopback and reach running; a start that
ends at once sends BYE three times, which a Python listener counts (the datagram header is
tag u32, type u16, session word u32, little-endian). Over ICE, with a coturn started here and
PSX_NET_TURN_* naming it, the pair reaches running with its signals carried here (the lobby's
place: 1 becomes 2, 3 becomes 4); PSX_NET_FORCE_TURN=1 gives a relay pair (an allocation in
coturn's log) and "0" turns a configured relay-only off.

    np_match_lan.py DRIVER [lan|ice]
"""
import json
import os
import socket
import struct
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
import coturn  # noqa: E402

TAG = 0x534B4E54
BYE = 7


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def lan(driver):
    a, b = free_port(), free_port()
    host = subprocess.Popen([driver, "lan", f"127.0.0.1:{a}", "", "0", "41"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    guest = subprocess.Popen([driver, "lan", f"127.0.0.1:{b}", f"127.0.0.1:{a}", "1", "41"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    for name, p in (("host", host), ("guest", guest)):
        out, err = p.communicate(timeout=60)
        if p.returncode != 0 or "start=0 word=41\n" not in out or "running ms=" not in out \
                or not out.endswith("shut\n"):
            fail(f"{name} rc={p.returncode}\n{out}\n{err}")
        if "psx_netplay: started transport=lan" not in err:
            fail(f"{name} start line missing:\n{err}")

    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as listener:
        listener.bind(("127.0.0.1", 0))
        port = listener.getsockname()[1]
        run = subprocess.run([driver, "bye", f"127.0.0.1:{free_port()}", f"127.0.0.1:{port}", "9"],
                             capture_output=True, text=True, timeout=30)
        if run.returncode != 0 or "start=0 word=9\n" not in run.stdout:
            fail(f"bye driver rc={run.returncode}\n{run.stdout}\n{run.stderr}")
        listener.settimeout(0.5)
        byes = 0
        while True:
            try:
                data = listener.recv(2048)
            except socket.timeout:
                break
            if len(data) >= 10:
                tag, mtype, word = struct.unpack_from("<IHI", data)
                if tag == TAG and mtype == BYE and word == 9:
                    byes += 1
        if byes != 3:
            fail(f"{byes} BYE datagrams, want 3")


MAP = {1: 2, 3: 4}


def ice_pair(driver, env, force_turn):
    procs = [subprocess.Popen([driver, "ice", str(slot), "5", str(force_turn)], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, bufsize=1,
                              env=dict(os.environ, **env)) for slot in (0, 1)]
    outs = [[], []]
    errs = [[], []]

    def carry(i):
        for line in procs[i].stdout:
            if line.startswith("{"):
                msg = json.loads(line)
                msg["sig"] = MAP.get(msg["sig"], msg["sig"])
                try:
                    procs[1 - i].stdin.write(json.dumps(msg) + "\n")
                    procs[1 - i].stdin.flush()
                except (BrokenPipeError, ValueError, OSError):
                    pass
            else:
                outs[i].append(line)

    def drain(i):
        for line in procs[i].stderr:
            errs[i].append(line)
    threads = [threading.Thread(target=f, args=(i,), daemon=True) for i in (0, 1) for f in (carry, drain)]
    for t in threads:
        t.start()
    end = time.monotonic() + 90
    while any(p.poll() is None for p in procs) and time.monotonic() < end:
        time.sleep(0.1)
    for p in procs:
        if p.poll() is None:
            p.kill()
        p.wait()
    for t in threads:
        t.join(2)
    paths = []
    for i, p in enumerate(procs):
        out = "".join(outs[i])
        if p.returncode != 0 or "running ms=" not in out or not out.endswith("shut\n"):
            fail(f"ice peer {i} rc={p.returncode}\n{out}\n{''.join(errs[i][-40:])}")
        paths.append(out.split("path=")[1].split()[0])
        if "psx_netplay: ICE stun=" not in "".join(errs[i]):
            fail(f"ice peer {i}: no server line\n{''.join(errs[i])}")
    return paths, errs


def route_source():
    """The address the default route leaves from (the match's agents bind the first ranked
    address, this one), else loopback."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        try:
            s.connect(("198.51.100.1", 9))
            return s.getsockname()[0]
        except OSError:
            return "127.0.0.1"


def ice(driver):
    # The server on the address the agents bind: libnice reaches no loopback TURN server from
    # another address.
    address = route_source()
    with coturn.Coturn(address=address) as turn:
        env = {"PSX_NET_STUN_HOST": address, "PSX_NET_STUN_PORT": str(turn.port),
               "PSX_NET_TURN_HOST": address, "PSX_NET_TURN_PORT": str(turn.port),
               "PSX_NET_TURN_USER": coturn.USER, "PSX_NET_TURN_PASS": coturn.PASSWORD}
        ice_pair(driver, env, 0)
        before = turn.log().count("ALLOCATE processed, success")
        paths, errs = ice_pair(driver, dict(env, PSX_NET_FORCE_TURN="1"), 0)
        if paths != ["relay", "relay"]:
            fail(f"forced relay paths {paths}")
        if "FORCE_TURN — ICE will use relay-only candidates" not in "".join(errs[0]):
            fail("no relay-only line")
        if turn.log().count("ALLOCATE processed, success") <= before:
            fail("coturn allocated nothing for the relay pair:\n" + turn.log()[-2000:])
        paths, errs = ice_pair(driver, dict(env, PSX_NET_FORCE_TURN="0"), 1)
        if "relay-only" in "".join(errs[0]) or "force_turn=0" not in "".join(errs[0]):
            fail("PSX_NET_FORCE_TURN=0 kept relay-only:\n" + "".join(errs[0]))


def main():
    driver = sys.argv[1]
    which = sys.argv[2] if len(sys.argv) > 2 else "all"
    for name, fn in (("lan", lan), ("ice", ice)):
        if which in ("all", name):
            fn(driver)
            print(f"{name}: ok", flush=True)


if __name__ == "__main__":
    main()
