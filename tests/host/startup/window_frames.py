#!/usr/bin/env python3
"""Reads a window's picture from the X server while it runs, then closes it as close_window.py
does. Waits for a top-level window named TITLE, lets it run for SECONDS, then takes pictures
with ImageMagick's import a quarter of a second apart, counting only pictures that are not all
black (a loaded machine may take a while to show the first), until COUNT such pictures were
taken or a minute passed; the window is looked up by its name before each picture, since a
program that falls back to another renderer replaces its window, and a picture of a window
that went away is skipped; prints how many of them differ from the one before ("changed N of
M", with " (all black)" when none was lit).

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
    deadline = time.time() + 60
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "frame.rgb")
        while len(pictures) < count and time.time() < deadline:
            win = close_window.find(dpy, title) or win
            try:
                taken = subprocess.run(["import", "-window", str(win.id), "-depth", "8", "rgb:" + out],
                                       timeout=20, stderr=subprocess.DEVNULL).returncode == 0
            except subprocess.TimeoutExpired:
                taken = False
            picture = open(out, "rb").read() if taken else b""
            if any(picture):
                pictures.append(picture)
            time.sleep(0.25)
    changed = sum(a != b for a, b in zip(pictures, pictures[1:]))
    print("changed %d of %d%s" % (changed, max(len(pictures) - 1, 0), "" if pictures else " (all black)"))
    sys.argv = [sys.argv[0], title, "0"]
    close_window.main()


if __name__ == "__main__":
    main()
