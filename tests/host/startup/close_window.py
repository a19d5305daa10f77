#!/usr/bin/env python3
"""Closes a window the way a window manager does: waits for a top-level window whose name is
TITLE, leaves it open for SECONDS more, then sends it WM_DELETE_WINDOW (python3-xlib), again
while it stays open. With SOUND_FILE (a raw recording the program writes as it plays), it also
waits, up to 40 s, for the first sample that is not silent there and one second more, so a
slow start on a loaded machine still records some of its sound.

Usage: close_window.py TITLE SECONDS [SOUND_FILE]"""
import sys
import time

from Xlib import X, display, protocol


def find(dpy, title):
    def walk(win):
        try:
            if win.get_wm_name() == title:
                return win
            for child in win.query_tree().children:
                found = walk(child)
                if found:
                    return found
        except Exception:
            return None
        return None
    return walk(dpy.screen().root)


def wait_for_sound(path, limit):
    seen, deadline = 0, time.time() + limit
    while time.time() < deadline:
        try:
            with open(path, "rb") as f:
                f.seek(seen)
                chunk = f.read()
        except OSError:
            chunk = b""
        if chunk.strip(b"\0"):
            time.sleep(1)
            return
        seen += len(chunk)
        time.sleep(0.1)


def main():
    title, hold = sys.argv[1], float(sys.argv[2])
    dpy = display.Display()
    deadline = time.time() + 60
    win = None
    while not win and time.time() < deadline:
        win = find(dpy, title)
        if not win:
            time.sleep(0.1)
    if not win:
        raise SystemExit("no window named %r" % title)
    time.sleep(hold)
    if len(sys.argv) > 3:
        wait_for_sound(sys.argv[3], 40)
    protocols = dpy.intern_atom("WM_PROTOCOLS")
    delete = dpy.intern_atom("WM_DELETE_WINDOW")
    # Asked again every two seconds while a window of that name is still there: on a loaded
    # machine the first request can reach a window the program is still setting up.
    deadline = time.time() + 50
    while win and time.time() < deadline:
        event = protocol.event.ClientMessage(window=win, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        win.send_event(event, event_mask=X.NoEventMask)
        dpy.flush()
        time.sleep(2)
        win = find(dpy, title)


if __name__ == "__main__":
    main()
