#!/usr/bin/env python3
"""The debug server's rings that psx-run fills as frames go by, through a client of ours against
psx-run --debug-port running debug_video.exe (a known scene, then a spin until told): under a
cycle limit the guest cycle profile still samples every period (its CSV read back by Python's
csv); each presented frame's thumbnail lands in the presented-image ring, and the newest one,
written as PNG, is the numpy box filter of the display picture screenshot_file writes (Pillow);
with the Vulkan renderer (lavapipe in a hidden window on an Xvfb server of the script's own) the
per-frame timing ring counts the frames while they run, not only at the exit; the freeze
check's count of resume pcs armed for interrupt checks from interpreted code is not 0.
usage: debug_rings_check.py PSX_RUN PROGRAM.exe PROGRAM.elf OUT_DIR"""
import csv
import os
import subprocess
import sys
import time

import numpy as np
from PIL import Image

from debug_wire import check, finish, free_port, request, symbol, wait_exit, xvfb

PERIOD = 4096


def start(psx_run, program, out_dir, extra=(), env=None):
    port = free_port()
    proc = subprocess.Popen([psx_run, "--max-cycles", "60000000000", "--debug-port", str(port)] + list(extra) + [program],
                            cwd=out_dir, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    lines = b""
    while True:
        line = proc.stdout.readline()
        lines += line
        if not line or line.startswith(b"corvane: debug server LISTENING"):
            break
    check(line.startswith(b"corvane: debug server LISTENING"), "listening: %r" % lines)
    return proc, port, lines


def wait_for(what, pred, seconds=60):
    end = time.time() + seconds
    while time.time() < end:
        got = pred()
        if got:
            return got
        time.sleep(0.1)
    check(False, what)
    return None


def thumbnail(rgb):
    """The ring's box filter of a picture to 120 rows (integer means), as RGB565 expanded by
    shifts the way the ring gives it back."""
    h, w, _ = rgb.shape
    tw = min(720, max(1, (w * 120 + h // 2) // h))
    out = np.zeros((120, tw, 3), dtype=np.int64)
    for i in range(120):
        y0 = h * i // 120
        y1 = min(h, max(y0 + 1, h * (i + 1) // 120))
        for j in range(tw):
            x0 = w * j // tw
            x1 = min(w, max(x0 + 1, w * (j + 1) // tw))
            out[i, j] = rgb[y0:y1, x0:x1].reshape(-1, 3).astype(np.int64).sum(axis=0) // ((y1 - y0) * (x1 - x0))
    r, g, b = out[..., 0] >> 3 << 3, out[..., 1] >> 2 << 2, out[..., 2] >> 3 << 3
    return np.stack([r, g, b], axis=-1)


def software_session(psx_run, program, flag, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    proc, port, _ = start(psx_run, program, out_dir)
    # The profile keeps sampling under the limit: samples every period, spanning the frames run.
    ring = wait_for("guest cycle profile samples",
                    lambda: (lambda r: r if r["total"] > 200 else None)(request(port, {"cmd": "gcp_ring", "id": 1})))
    if ring:
        check(ring["period"] == PERIOD and ring["newest_cycle"] > ring["oldest_cycle"]
              and ring["newest_frame"] >= ring["oldest_frame"], "the profile's span: %r" % ring)
        top = request(port, {"cmd": "gcp_ring", "id": 2, "key": "block", "top": 4})
        check(top["rows"] > 0 and top["top"] and top["weight"] >= top["rows"], "profile grouped by block: %r" % top)
        r = request(port, {"cmd": "gcp_ring", "id": 3, "path": "gcp.csv"})
        with open(os.path.join(out_dir, "gcp.csv")) as f:
            rows = list(csv.DictReader(f))
        cycles = [int(x["cycle"]) for x in rows]
        check(len(rows) == r["rows"] > 200 and sum(int(x["weight"]) for x in rows) == r["weight"]
              and cycles == sorted(cycles), "the CSV: %d rows, %r" % (len(rows), r))
        # Samples one period apart as a rule (a sample may stand for more than one period).
        gaps = [b - a for a, b in zip(cycles, cycles[1:])]
        check(gaps and np.median(gaps) < 2 * PERIOD + 2048, "sample spacing: median %r" % (np.median(gaps) if gaps else None))

    # Frames presented with the display on: the ring holds their thumbnails.
    stats = wait_for("presented images",
                     lambda: (lambda s: s if s["count"] >= 5 else None)(request(port, {"cmd": "present_image_ring_stats", "id": 4})))
    if stats:
        check(stats["capacity"] == 600 and stats["height"] == 120 and stats["frozen"] == 0
              and stats["newest"] - stats["oldest"] + 1 >= stats["count"]
              and stats["newest_sequence"] - stats["oldest_sequence"] + 1 == stats["count"], "ring stats: %r" % stats)
        r = request(port, {"cmd": "screenshot_file", "id": 5, "path": "shot.png"})
        check(r.get("ok"), "screenshot: %r" % r)
        newest = request(port, {"cmd": "present_image_ring_stats", "id": 6})["newest"]
        got = request(port, {"cmd": "present_image_ring_get", "id": 7, "frame": newest, "path": "ring.png"})
        check(got.get("ok") and got["frame"] == newest and got["height"] == 120, "ring image: %r" % got)
        if got.get("ok"):
            # The command widens a 5-bit channel as c << 3, the presented picture as c << 3 | c >> 2.
            shot = np.asarray(Image.open(os.path.join(out_dir, "shot.png")).convert("RGB"))
            shot = shot | (shot >> 5)
            ring_img = np.asarray(Image.open(os.path.join(out_dir, "ring.png")).convert("RGB")).astype(np.int64)
            want = thumbnail(shot)
            check(ring_img.shape == want.shape and np.array_equal(ring_img, want),
                  "the newest thumbnail is the display's box filter: %r vs %r, %d pixels differ" %
                  (ring_img.shape, want.shape, int((ring_img != want).any(axis=-1).sum()) if ring_img.shape == want.shape else -1))
            check(len(np.unique(ring_img.reshape(-1, 3), axis=0)) >= 3, "the scene's colours in the thumbnail")
        r = request(port, {"cmd": "present_image_ring_get", "id": 8, "frame": 10 ** 8, "path": "none.png"})
        check(r.get("error") == "image not in presented-image ring", "an unknown frame: %r" % r)
    # The interpreted program's interrupt checks arm their resume pc (each check that delivered
    # nothing and left no pc went back to it, so those are fewer).
    fc = request(port, {"cmd": "freeze_check", "id": 10})
    check(fc["async_rfe_set"] > 0 and fc["async_rfe_set"] >= fc["async_rfe_fire"],
          "resume pcs armed and taken: set %r fire %r" % (fc.get("async_rfe_set"), fc.get("async_rfe_fire")))
    request(port, {"cmd": "write_ram", "id": 9, "addr": "0x%08X" % flag, "val": "02"})
    wait_exit(proc)


def vulkan_session(psx_run, program, flag, out_dir, display):
    os.makedirs(out_dir, exist_ok=True)
    env = dict(os.environ, DISPLAY=display)
    proc, port, lines = start(psx_run, program, out_dir, ["--renderer", "vulkan"], env)
    if b"falling back to software" in lines:
        print("SKIP: no Vulkan here: %r" % lines)
        request(port, {"cmd": "quit", "id": 1})
        proc.wait(timeout=60)
        return
    # The ring counts the frames as they run: records with consecutive frame numbers, growing.
    first = wait_for("Vulkan frame records", lambda: (lambda v: v if len(v) >= 10 else None)(
        request(port, {"cmd": "vk_perf", "id": 2, "count": 256})["vk_perf"]))
    if first:
        frames = [e["f"] for e in first]
        check(frames == list(range(frames[0], frames[0] + len(frames))), "consecutive frames: %r" % frames[:12])
        later = wait_for("more Vulkan frame records", lambda: (lambda v: v if v[-1]["f"] > frames[-1] + 5 else None)(
            request(port, {"cmd": "vk_perf", "id": 3, "count": 4})["vk_perf"]))
        check(later is not None and len(later) == 4, "the newest four records: %r" % later)
        check(request(port, {"cmd": "vk_perf", "id": 4, "count": 0})["vk_perf"] == [], "count 0")
    request(port, {"cmd": "write_ram", "id": 9, "addr": "0x%08X" % flag, "val": "01"})
    request(port, {"cmd": "write_ram", "id": 9, "addr": "0x%08X" % flag, "val": "02"})
    wait_exit(proc)


def main():
    psx_run, program, elf, out_dir = sys.argv[1:5]
    subprocess.run(["rm", "-rf", out_dir])
    os.makedirs(out_dir)
    flag = symbol(elf, "s_flag")
    software_session(psx_run, program, flag, os.path.join(out_dir, "software"))
    server, display = xvfb()
    if server is None:
        print("SKIP: no Xvfb for the Vulkan session")
    else:
        try:
            vulkan_session(psx_run, program, flag, os.path.join(out_dir, "vulkan"), display)
        finally:
            server.terminate()
            server.wait()
    finish()


if __name__ == "__main__":
    main()
