#!/usr/bin/env python3
"""A debug client of ours against psx-run --debug-port running debug_video.exe, with the
software renderer and with OpenGL (a hidden window on an Xvfb server of the script's own):
screenshots of the known scene decoded with Pillow against the VRAM picture and the display
read-out psx-run --screenshot writes at the exit of the same frame (the 15 colour bits: the
command widens a channel as c << 3, the exit picture as c << 3 | c >> 2), the 704-pixel display
cut to 640, the scaled screenshot at scale 1, the VRAM window, the refusals, the video set-up's
38 keys, and the synthetic command that closes without a reply; the program ends when told.
usage: debug_video_check.py PSX_RUN PROGRAM.exe PROGRAM.elf OUT_DIR"""
import json
import os
import socket
import subprocess
import sys
import time

import numpy as np
from PIL import Image

from debug_wire import check, free_port, on_both_renderers, request, symbol, wait_exit


def rgb15(path):
    return np.asarray(Image.open(path).convert("RGB")).astype(np.uint8) >> 3


def raw_reply(port, line):
    s = socket.create_connection(("127.0.0.1", port), timeout=60)
    try:
        s.sendall(line)
        s.shutdown(socket.SHUT_WR)
        got = b""
        while True:
            d = s.recv(1 << 16)
            if not d:
                return got
            got += d
    finally:
        s.close()


def wait_for(what, poll):
    for _ in range(600):
        if poll():
            return True
        time.sleep(0.1)
    check(False, what)
    return False


def session(psx_run, program, elf, out_dir, display=None):
    subprocess.run(["rm", "-rf", out_dir])
    os.makedirs(out_dir)
    port = free_port()
    args = [psx_run, "--max-cycles", "60000000000", "--debug-port", str(port), "--screenshot", "exit.png",
            "--vram", "exit_vram.png"]
    env = dict(os.environ)
    if display:
        args += ["--renderer", "opengl"]
        env.update(DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1")
    proc = subprocess.Popen(args + [program], cwd=out_dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            bufsize=0, env=env)
    backend = "software"
    head = b""
    while not head.startswith(b"corvane: debug server LISTENING"):
        head = proc.stdout.readline()
        if not head:
            check(False, "no listening line")
            return
        if head.startswith(b"corvane: renderer = opengl"):
            backend = "opengl"
    check(backend == ("opengl" if display else "software"), "renderer %s" % backend)
    at = lambda name: os.path.join(out_dir, name)

    wait_for("the display comes on", lambda: request(port, {"cmd": "screenshot_file", "id": 1, "path": "a.png"})
             .get("ok"))
    r = request(port, {"cmd": "screenshot_file", "id": 1, "path": "shot.png"})
    check(r == {"id": 1, "ok": True, "path": "shot.png", "width": 320, "height": 240}, "screenshot_file: %r" % r)
    shot = rgb15(at("shot.png"))
    r = request(port, {"cmd": "screenshot", "id": 2})
    check(r == {"id": 2, "ok": True, "path": "psx_screenshot.png", "width": 320, "height": 240},
          "screenshot is the native one: %r" % r)
    check((rgb15(at("psx_screenshot.png")) == shot).all(), "screenshot's pixels")
    r = request(port, {"cmd": "screenshot_hires", "id": 3})
    check(r.get("width") == 320 and r.get("height") == 240 and r.get("scale") == 1, "screenshot_hires: %r" % r)
    check((rgb15(at("psx_screenshot_hires.png")) == shot).all(), "screenshot_hires at scale 1 is the native picture")
    r = request(port, {"cmd": "dump_buffer", "id": 4, "y": 16})
    check(r == {"id": 4, "ok": True, "path": "psx_buffer.png", "y": 16}, "dump_buffer: %r" % r)
    buf = rgb15(at("psx_buffer.png"))

    for req, error in (({"cmd": "host_osd_shot"}, "need path"),
                       ({"cmd": "screenshot_file", "path": "/tmp/debug_video_abs.png"}, "path outside the working folder"),
                       ({"cmd": "wide_full"}, "no wide surface (SW backend? native-wide engaged?)")):
        if req["cmd"] == "wide_full" and display:
            continue  # the GL renderer has a wide surface of base 0 once it draws wide
        r = request(port, dict(req, id=5))
        check(r == {"id": 5, "ok": False, "error": error}, "refused %r: %r" % (req, r))
    check(not os.path.exists("/tmp/debug_video_abs.png"), "no file outside the working folder")

    text = raw_reply(port, b'{"cmd":"video_info","id":6}\n')
    info = json.loads(text)
    check(len(info) == 40 and list(info)[:2] == ["id", "ok"], "video_info has 38 keys: %r" % text)
    check(info.get("backend") == backend and info.get("gl") == (1 if display else 0), "video_info: %r" % info)
    if not display:
        check(info.get("alloc_scale") == 0, "no allocation scale in software: %r" % info)
    check(info.get("display_w") == 320 and info.get("display_h") == 240, "display figures: %r" % info)
    check(raw_reply(port, b'{"cmd":"synth_recurse","id":7}\n') == b"", "synth_recurse closes without a reply")
    r = request(port, {"cmd": "fmv_chroma", "id": 8, "on": "1"})
    check(r == {"id": 8, "ok": True, "on": 1, "frames": r.get("frames")}, "a quoted 1 acts as 1: %r" % r)

    flag, state = symbol(elf, "s_flag"), symbol(elf, "s_state")
    request(port, {"cmd": "write_ram", "id": 9, "addr": "0x%08X" % flag, "val": "01"})
    wait_for("the display widens", lambda: request(port, {"cmd": "read_ram", "id": 9, "addr": "0x%08X" % state})
             .get("hex") == "01")
    wait_for("a frame of the wide display", lambda: request(port, {"cmd": "video_info", "id": 9})
             .get("display_w") == 640)
    r = request(port, {"cmd": "screenshot_file", "id": 10, "path": "wide.png"})
    check(r.get("width") == 640 and r.get("height") == 240, "a 704-pixel display gives 640: %r" % r)
    wide = rgb15(at("wide.png"))
    request(port, {"cmd": "write_ram", "id": 11, "addr": "0x%08X" % flag, "val": "02"})
    wait_exit(proc, 120)

    # The exit pictures of the same frame (nothing changes after the widening).
    exit_shot = rgb15(at("exit.png"))
    check(exit_shot.shape == wide.shape and (exit_shot == wide).all(),
          "screenshot_file equals psx-run's display read-out (%r, %r)" % (exit_shot.shape, wide.shape))
    check((wide[:, :320] == shot).all(), "the narrow shot is the wide one's first 320 columns")
    vram = rgb15(at("exit_vram.png"))
    check((vram[16:256, :512] == buf).all(), "dump_buffer is VRAM's 512 x 240 window at row 16")
    check((vram[:240, :320] == shot).all(), "the screenshot is the displayed VRAM")
    check(tuple(shot[30, 20]) == (31, 0, 0) and tuple(shot[50, 220]) == (0, 31, 0),
          "the scene's fills: %r %r" % (shot[30, 20], shot[50, 220]))


def main():
    psx_run, program, elf, out_dir = sys.argv[1:5]
    on_both_renderers(session, out_dir, "video", psx_run, program, elf)


if __name__ == "__main__":
    main()
