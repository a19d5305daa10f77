#!/usr/bin/env python3
"""Two processes of ours start a match over LAN on loopback and reach running; a start that
ends at once sends BYE three times, which a Python listener counts (the datagram header is
tag u32, type u16, session word u32, little-endian).

    np_match_lan.py DRIVER
"""
import socket
import struct
import subprocess
import sys

TAG = 0x534B4E54
BYE = 7


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def main():
    driver = sys.argv[1]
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
    print("ok")


if __name__ == "__main__":
    main()
