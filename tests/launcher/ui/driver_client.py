"""A TCP client of the launcher's test driver, for test_launcher_frame.cpp.

usage: driver_client.py PORT_FILE
Waits for the port file, then checks the replies (the state object's keys and their order, a
command acknowledged one frame later, failures, CRLF, a NUL byte, a line too long) and that a
second client is served once the first has gone; ends the launcher with "quit". Prints "ok".
"""
import json
import os
import socket
import sys
import time

STATE_KEYS = ["ok", "frame", "hidden", "window_hidden", "view", "view_id", "players", "netplay",
              "netplay_mode", "netplay_disc_ok", "disc_verdict", "netplay_mount_ok", "disc_fp_present",
              "width", "height", "inputs"]


def port_of(path):
    for _ in range(600):
        if os.path.exists(path):
            text = open(path).read()
            if text.endswith("\n"):
                return int(text)
        time.sleep(0.05)
    raise SystemExit("no port file")


def ask(sock, reader, line):
    sock.sendall(line)
    return reader.readline()


def main():
    port = port_of(sys.argv[1])
    first = socket.create_connection(("127.0.0.1", port), timeout=30)
    reader = first.makefile("rb")
    state = json.loads(ask(first, reader, b"state\n"))
    assert list(state) == STATE_KEYS, list(state)
    assert state["ok"] is True and state["view_id"] == 0 and isinstance(state["hidden"], bool), state
    assert len(state["inputs"]) == state["players"], state
    ack = json.loads(ask(first, reader, b"player:9\n"))
    assert ack["ok"] is True and ack["frame"] > state["frame"], (ack, state)
    failed = json.loads(ask(first, reader, b"wait:100001\n"))
    assert failed == {"ok": False, "error": "command_failed"}, failed
    crlf = json.loads(ask(first, reader, b"view:settings\r\n"))
    assert crlf["ok"] is True, crlf
    nul = json.loads(ask(first, reader, b"sta\x00te\n"))
    assert nul == {"ok": False, "error": "invalid_command"}, nul
    after = json.loads(ask(first, reader, b"state\n"))
    assert after["view_id"] == 1 and after["frame"] > ack["frame"], after

    # A second client waits while the first is served.
    second = socket.create_connection(("127.0.0.1", port), timeout=30)
    second.sendall(b"state\n")
    second.settimeout(0.5)
    try:
        second.recv(1)
        raise SystemExit("the second client was served while the first was connected")
    except socket.timeout:
        pass
    # A line that fills the driver's buffer ends the first client.
    first.sendall(b"x" * 2048)
    assert reader.readline() == b"", "the peer is closed"
    second.settimeout(30)
    state2 = json.loads(second.makefile("rb").readline())
    assert state2["view_id"] == 1, state2
    second.sendall(b"quit\n")
    assert json.loads(second.makefile("rb").readline()) == {"ok": True}
    print("ok")


if __name__ == "__main__":
    main()
