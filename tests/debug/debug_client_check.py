#!/usr/bin/env python3
"""A debug client of ours (plain sockets) against psx-run --debug-port running debug_loop.exe:
the request and reply conventions, bad input of every kind, the frame history and the display
ring, files named by requests; then the run must end exactly as a run without clients does
(output, the table checksums in it, the pictures). Every reply must parse with json.
usage: debug_client_check.py PSX_RUN PROGRAM.exe OUT_DIR"""
import json
import os
import socket
import struct
import subprocess
import sys
import threading
import time

from PIL import Image

CYCLES = "1000000000"  # about 1,770 frames: long enough for every case below under load
PONG = b'{"id":7,"ok":true,"pong":true,"io_thread":true}\n'
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what, flush=True)


def exchange(port, data, shut=True, timeout=40):
    """Sends data, reads until the server closes: the raw reply (b"" when none)."""
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    try:
        s.sendall(data)
        if shut:
            s.shutdown(socket.SHUT_WR)
        got = b""
        while True:
            try:
                d = s.recv(1 << 16)
            except ConnectionResetError:
                break
            if not d:
                break
            got += d
        return got
    finally:
        s.close()


def request(port, obj_or_line):
    line = obj_or_line if isinstance(obj_or_line, bytes) else json.dumps(obj_or_line).encode() + b"\n"
    raw = exchange(port, line)
    check(raw.endswith(b"\n"), "reply to %r ends with a line feed" % line[:60])
    return json.loads(b"".join(raw.split(b"\n")))


def conventions(port):
    check(exchange(port, b'{"cmd":"ping","id":7}\n') == PONG, "pong with the request's id")
    check(len(PONG) == 48, "pong is 48 bytes")
    check(exchange(port, b"\n") == b"", "an empty line gets no reply")
    r = request(port, b"history   \r\n")
    check(r["ok"] is True and r["id"] == 0 and r["count"] >= 1, "bare history with spaces and CR: %r" % r)
    check(request(port, {"cmd": "no_such", "id": 5}) == {"id": 5, "ok": False, "error": "unknown command"},
          "unknown command keeps id 5")
    check(request(port, {"cmd": "history", "id": "12"})["id"] == 12, 'id "12"')
    check(request(port, {"cmd": "history", "id": "0x0C"})["id"] == 12, 'id "0x0C"')
    check(request(port, {"cmd": "history", "id": "abc"})["id"] == 0, "an id that is no number")
    # A bare ping is no JSON object: it is not the io thread's pong.
    check(exchange(port, b"ping\n") != PONG, "bare ping is not ponged")
    line = b"history".ljust(8191, b" ")
    r = request(port, line)  # exactly 8,191 characters, no line feed
    check(r["ok"] is True, "8191-character line served")
    r = request(port, line + b"trailing words past the limit")
    check(r["ok"] is True and "count" in r, "a longer line is cut to its first 8191 characters")


def bad_input(port):
    # Keys are found by their quoted names: a broken object is still read, and an unquoted
    # hexadecimal value is a number.
    r = request(port, b'{"cmd":"history","id":3\n')
    check(r["id"] == 3 and r["ok"] is True, "an object without its closing brace: %r" % r)
    check(request(port, b'{"cmd":"history","id":0x0C}\n')["id"] == 12, "an unquoted hexadecimal id")
    check(request(port, b'{"cmd":"no_such","id":0x0D,"x":[}\n') == {"id": 13, "ok": False, "error": "unknown command"},
          "an error reply keeps the id of a line that is no JSON")
    check(request(port, b'["history"]\n')["error"] == "unknown command", "a line not beginning with { is a name")
    # 1 MiB without a line feed: the first 8,191 characters are the line; the rest is never read.
    try:
        raw = exchange(port, b"x" * (1 << 20), shut=False)
        if raw:
            r = json.loads(raw)
            check(r["ok"] is False, "1 MiB line refused: %r" % r)
    except (BrokenPipeError, ConnectionResetError):
        pass  # closed on us: also a clear end
    raw = exchange(port, b"\xff\xfe\x80\x01binary\x7f\n")
    check(json.loads(raw)["error"] == "unknown command", "binary bytes")
    check(exchange(port, b"\x00\x01{\"cmd\":\"history\"}\n") == b"", "a line starting with NUL is empty")
    # A key's name inside a string value is not that key.
    r = request(port, {"cmd": "frame_range", "note": '"start":0,"end":150', "start": 10, "end": 12})
    check(r["ok"] and [f["frame"] for f in r["frames"]] == [10, 11, 12], "key inside a string value: %r" % r)
    r = request(port, {"cmd": "get_frame", "frame": "\"frame\":1"})
    check(r["error"] == "missing frame", "quoted key text as a value is no number")

    # A silent client holds nothing: others are served meanwhile, and it is closed in about 5 s.
    silent = socket.create_connection(("127.0.0.1", port), timeout=30)
    start = time.time()
    check(request(port, {"cmd": "history", "id": 8})["id"] == 8, "served beside a silent client")
    check(silent.recv(16) == b"" and time.time() - start < 15, "silent client closed")
    silent.close()

    # As many clients at once as the listen backlog holds (16): each answered once, with its own id.
    replies = {}

    def one(i):
        replies[i] = exchange(port, json.dumps({"cmd": "history", "id": 100 + i}).encode() + b"\n", timeout=120)

    threads = [threading.Thread(target=one, args=(i,)) for i in range(16)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for i in range(16):
        lines = [l for l in replies.get(i, b"").split(b"\n") if l]
        check(len(lines) == 1 and json.loads(lines[0])["id"] == 100 + i, "client %d answered once: %r" %
              (i, replies.get(i)))


def frames(port, table, out_dir):
    r = request(port, {"cmd": "set_snapshot", "slot": 0, "addr": table})
    check(r["ok"] and r["addr"] == "0x%08X" % table, "set_snapshot with an unquoted number")
    r = request(port, {"cmd": "get_snapshots"})
    check(r["snapshots"][0] == {"slot": 0, "addr": "0x%08X" % table, "active": 1}, "get_snapshots")
    start = request(port, {"cmd": "history"})["count"]
    while request(port, {"cmd": "history"})["count"] < start + 3:
        time.sleep(0.05)
    f = start + 1
    g = request(port, {"cmd": "get_frame", "frame": f})
    check(g["frame"] == f and len(g["gpr"]) == 32 and g["last_func"] == "(no tracking)", "get_frame")
    check(g["display"] == {"x": 0, "y": 0, "w": 320, "h": 240, "disabled": 0}, "get_frame display %r" % g["display"])
    check(request(port, {"cmd": "get_frame"})["error"] == "missing frame", "get_frame without frame")
    check(request(port, {"cmd": "get_frame", "frame": 10 ** 9})["error"] == "frame not in buffer", "future frame")
    r = request(port, {"cmd": "frame_range", "start": 0, "end": 199})
    check(len(r["frames"]) == 200, "200 frames answered")
    check(request(port, {"cmd": "frame_range", "start": 0, "end": 200})["error"] == "max 200 frames per request",
          "201 frames refused")
    check(request(port, {"cmd": "frame_range", "start": 5, "end": 4})["frames"] == [], "end before start")
    whole = request(port, {"cmd": "read_frame_ram", "frame": f, "addr": "0x%X" % table, "len": 128})
    check(len(whole["hex"]) == 256, "read_frame_ram 128 bytes")
    part = request(port, {"cmd": "read_frame_ram", "frame": f, "addr": "0x%X" % (table + 16), "len": 8})
    check(part["hex"] == whole["hex"][32:48], "a window inside the window")
    check(len(request(port, {"cmd": "read_frame_ram", "frame": f, "addr": "%X" % table, "len": 0})["hex"]) == 2,
          "len 0 reads 1 byte")
    check(len(request(port, {"cmd": "read_frame_ram", "frame": f, "addr": "%X" % table, "len": 500})["hex"]) == 256,
          "len 500 reads 128")
    r = request(port, {"cmd": "read_frame_ram", "frame": f, "addr": "%X" % (table + 121), "len": 8})
    check(r["error"] == "address not in any snapshot region for this frame", "one byte past the window")
    other = request(port, {"cmd": "read_frame_ram", "frame": f + 1, "addr": "%X" % table, "len": 128})
    check(other["hex"] != whole["hex"], "the table changes from frame to frame")

    # Display ring against the runner's own pictures (compared once the run has ended).
    n = request(port, {"cmd": "history"})["count"] - 1
    r = request(port, {"cmd": "display_ring_get", "frame": n, "path": "ring.png"})
    check(r == {"id": 0, "ok": True, "frame": n, "path": "ring.png", "width": 320, "height": 240}, "ring png %r" % r)
    r = request(port, {"cmd": "display_ring_aux", "frame": n, "path": "ring.vram"})
    check(r.get("vram_words") == 524288, "ring vram %r" % r)
    s = request(port, {"cmd": "display_ring_stats"})
    check(s["capacity"] == 64 and s["valid"] == 64 and s["newest_frame"] - s["oldest_frame"] == 63, "stats %r" % s)
    check(request(port, {"cmd": "display_ring_get", "frame": 0, "path": "x.png"})["error"] ==
          "frame not in display ring", "an old frame left the ring")
    # Files named by requests stay in the working folder.
    os.symlink("/tmp", os.path.join(out_dir, "out_link"))
    for path in ("/tmp/debug_ring_abs.png", "../debug_ring_up.png", "out_link/debug_ring_link.png"):
        r = request(port, {"cmd": "display_ring_get", "frame": n, "path": path})
        check(r.get("error") == "path outside the working folder", "path %s refused: %r" % (path, r))
    check(not os.path.exists("/tmp/debug_ring_link.png") and not os.path.exists("/tmp/debug_ring_abs.png"),
          "nothing written outside")
    # The request reader takes a backslash as a plain character, so the line's two backslashes
    # name the file; the reply escapes each of them again.
    r = request(port, {"cmd": "display_ring_get", "frame": n, "path": "sp\\ace.png"})
    check(r.get("path") == "sp\\\\ace.png", "a path with backslashes comes back escaped: %r" % r)


def run(psx_run, program, out_dir, port=None):
    args = [psx_run, "--max-cycles", CYCLES, "--screenshot", "shot.png", "--vram", "vram.png"]
    if port:
        args += ["--debug-port", str(port)]
    return subprocess.Popen(args + [program], cwd=out_dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def main():
    psx_run, program, out_dir = sys.argv[1:4]
    base_dir, dbg_dir = os.path.join(out_dir, "base"), os.path.join(out_dir, "clients")
    for d in (base_dir, dbg_dir):
        subprocess.run(["rm", "-rf", d])
        os.makedirs(d)
    base = run(psx_run, program, base_dir)
    port = free_port()
    proc = run(psx_run, program, dbg_dir, port)
    first = proc.stdout.readline()
    check(first == b"corvane: debug server LISTENING on 127.0.0.1:%d\n" % port, "listening line %r" % first)
    table_line = proc.stdout.readline()
    table = int(table_line.split()[1], 16)
    conventions(port)
    bad_input(port)
    frames(port, table, dbg_dir)
    rest, err = proc.communicate(timeout=600)
    base_out, base_err = base.communicate(timeout=600)
    check(proc.returncode == base.returncode == 124, "both runs end at the cycle limit: %d %d %r" %
          (proc.returncode, base.returncode, err[-400:]))
    for d, text in ((base_dir, base_out), (dbg_dir, table_line + rest)):
        with open(os.path.join(d, "stdout.txt"), "wb") as f:
            f.write(text)
    check(table_line + rest == base_out, "same output with clients (RAM checksums included): see stdout.txt")
    for name in ("shot.png", "vram.png"):
        a, b = (Image.open(os.path.join(d, name)).convert("RGB").tobytes() for d in (base_dir, dbg_dir))
        check(a == b, "%s the same with clients" % name)
    ring = Image.open(os.path.join(dbg_dir, "ring.png")).convert("RGB")
    shot = Image.open(os.path.join(dbg_dir, "shot.png")).convert("RGB")
    check(ring.size == shot.size and ring.tobytes() == shot.tobytes(), "display_ring_get equals --screenshot")
    with open(os.path.join(dbg_dir, "ring.vram"), "rb") as f:
        words = struct.unpack("<524288H", f.read())
    vram = Image.open(os.path.join(dbg_dir, "vram.png")).convert("RGB").tobytes()
    widen = [c << 3 | c >> 2 for c in range(32)]
    mine = bytes(widen[w >> s & 31] for w in words for s in (0, 5, 10))
    check(mine == vram, "display_ring_aux equals --vram")
    if failures:
        sys.exit("%d failures" % len(failures))
    print("debug client checks passed")


if __name__ == "__main__":
    main()
