#!/usr/bin/env python3
"""Reads a window's picture from the X server several times while it runs, then closes it as
close_window.py does. Waits for a top-level window named TITLE, lets it run for SECONDS, takes
COUNT pictures with ImageMagick's import a quarter of a second apart and prints how many of
them differ from the one before ("changed N of M").

Usage: window_frames.py TITLE SECONDS COUNT"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import close_window  # noqa: E402
from Xlib import display  # noqa: E402


def main():
    title, hold, count = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
    dpy = display.Display()
    deadline = time.time() + 60
    win = None
    while not win and time.time() < deadline:
        win = close_window.find(dpy, title)
        if not win:
            time.sleep(0.1)
    if not win:
        raise SystemExit("no window named %r" % title)
    time.sleep(hold)
    pictures = []
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "frame.rgb")
        for _ in range(count):
            subprocess.run(["import", "-window", str(win.id), "-depth", "8", "rgb:" + out], check=True)
            pictures.append(open(out, "rb").read())
            time.sleep(0.25)
    changed = sum(a != b for a, b in zip(pictures, pictures[1:]))
    lit = any(any(p) for p in pictures)
    print("changed %d of %d%s" % (changed, count - 1, "" if lit else " (all black)"))
    sys.argv = [sys.argv[0], title, "0"]
    close_window.main()


if __name__ == "__main__":
    main()
