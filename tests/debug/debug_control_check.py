#!/usr/bin/env python3
"""A debug client of ours against psx-run --window running debug_pads.exe (which prints the
first pad's word, read through SIO, on each frame it changes) on an Xvfb server of the
script's own: a press and an input route reach the guest on the frames they give.
usage: debug_control_check.py PSX_RUN PROGRAM.exe OUT_DIR"""
import os
import re
import subprocess
import sys
import threading
import time

from debug_wire import check, finish, free_port, quit_and_wait, request, xvfb

PADS = re.compile(r"^pads (\d+) ([0-9A-Fa-f]{8})$")


class Guest:
    """psx-run's standard output read on a thread: the lines so far, and the pads lines parsed."""

    def __init__(self, proc):
        self.proc = proc
        self.lines = []
        self.listening = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in iter(self.proc.stdout.readline, b""):
            line = raw.decode(errors="replace").rstrip("\n")
            self.lines.append(line)
            if line.startswith("corvane: debug server LISTENING"):
                self.listening.set()

    def pads(self):
        out = []
        for line in list(self.lines):
            m = PADS.match(line)
            if m:
                out.append((int(m.group(1)), int(m.group(2), 16)))
        return out

    def wait(self, what, pred, timeout=30.0):
        end = time.time() + timeout
        while time.time() < end:
            got = pred()
            if got:
                return got
            time.sleep(0.05)
        check(False, "%s; last lines %r" % (what, self.lines[-8:]))
        return None


def changes_after(guest, start, word):
    """The pads lines after index start that show word."""
    return [e for e in guest.pads()[start:] if e[1] == word]


def input_cases(port, guest):
    rid = 10
    base = guest.wait("a first pads line", lambda: guest.pads())
    if not base:
        return
    idle = base[-1][1]
    # press: 0xFFBF for its two samplings, then the pad as it is.
    n = len(guest.pads())
    r = request(port, {"cmd": "press", "id": rid, "buttons": 0xFFBF})
    check(r == {"id": rid, "ok": True}, "press reply %r" % r)
    got = guest.wait("press seen and released", lambda: len(guest.pads()) >= n + 2 and guest.pads()[n:n + 2])
    if got:
        check(got[0][1] == 0xFFBF and got[1][1] == idle and got[1][0] - got[0][0] == 2,
              "press 0xFFBF lasts two frames: %r" % got)
    # A route {3, 0xFFEF}, {1, 0xFFFF}: three frames of 0xFFEF, one of 0xFFFF, then the override.
    for frames, buttons in ((3, 0xFFEF), (1, 0xFFFF)):
        rid += 1
        request(port, {"cmd": "input_route_append", "id": rid, "frames": frames, "buttons": buttons})
    rid += 1
    request(port, {"cmd": "set_input", "id": rid, "buttons": "0xFFFE"})
    settle = guest.wait("the held override", lambda: changes_after(guest, n, 0xFFFE))
    n = len(guest.pads())
    rid += 1
    r = request(port, {"cmd": "input_route_start", "id": rid})
    check(r.get("ok") is True and r.get("steps") == 2, "route start %r" % r)
    rid += 1
    request(port, {"cmd": "set_input", "id": rid, "buttons": "0x7FFF"})
    got = guest.wait("the route's three words", lambda: len(guest.pads()) >= n + 3 and guest.pads()[n:n + 3])
    if got and settle:
        check([e[1] for e in got] == [0xFFEF, 0xFFFF, 0x7FFF], "route words on port 1: %r" % got)
        check(got[1][0] - got[0][0] == 3 and got[2][0] - got[1][0] == 1, "route frames 3 and 1: %r" % got)
    rid += 1
    request(port, {"cmd": "clear_input", "id": rid})


def main():
    psx_run, program, out_dir = sys.argv[1:4]
    server, display = xvfb()
    if not server:
        print("skipped: no Xvfb")
        sys.exit(77)
    try:
        subprocess.run(["rm", "-rf", out_dir])
        os.makedirs(out_dir)
        port = free_port()
        # Line-buffered: the guest's lines arrive as it prints them.
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
        proc = subprocess.Popen(["stdbuf", "-oL", psx_run, "--debug-port", str(port), "--window", program], cwd=out_dir,
                                stdout=subprocess.PIPE, stderr=open(os.path.join(out_dir, "stderr.txt"), "wb"),
                                env=env)
        guest = Guest(proc)
        if not guest.listening.wait(60):
            check(False, "no listening line: %r" % guest.lines[-8:])
            proc.kill()
        else:
            input_cases(port, guest)
            quit_and_wait(port, proc, 99)
    finally:
        server.kill()
        server.wait()
    finish()


if __name__ == "__main__":
    main()
