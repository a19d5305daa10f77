#!/usr/bin/env python3
"""corvane with the co-op layer linked in runs its matches under the co-op title plan.

title  Alone and headless, with no co-op package in its mods folder, a match refuses to start.
       Then two such corvane processes, each in an OpenGL window on one Xvfb server (llvmpipe:
       the title's plan needs retained texture banks), their mods folders holding the package
       "velk.coop" with "cameras" "unified", play a delay-sync match on loopback: both commit the
       title profile, play the netplay_pads guest in step (the checksums of its host build fed
       both scripts), never diverge (the core digest, which carries the co-op state digest, is
       compared every frame), and show the same non-zero co-op digest at every device tick.
split  The two windows' mods folders select "cameras" "split" (state.toml) and the disc boots
       the stand-in game coop_view_game beside the hero and palette archives coop_disc.py
       builds: the partner enrols at the co-op tick, each seat's camera follows its own player
       (the partner 24 pixels right of the first player), and each window, read back through
       the X server (python3-xlib), shows the world from the seat of its own port: its green
       block where that seat's camera puts it and none of the game's blue one (a refused view).
       Neither peer diverges and both show the same co-op digest at every device tick, a
       digest that moves once the partner is there.

Usage: coop_netplay.py CORVANE BIOS_ROM WORK_DIR title NETPLAY_PADS_EXE NATIVE
       coop_netplay.py CORVANE BIOS_ROM WORK_DIR split COOP_VIEW_GAME_EXE"""
import os
import re
import shutil
import subprocess
import sys
import time

from disc_tree import make_tree
from netplay_play import DELAY, FRAMES, MARKER, expected, fail, free_port, scripts, sums, write_script

MANIFEST = """id = "velk.coop"
name = "Co-op"
format_version = 10
version = "1.0.0"
author = "Ann"

[[target]]
game_id = "SLUS-99001"

[[feature]]
id = "coop"
name = "Co-op"
default_enabled = true

[[option]]
feature = "coop"
id = "cameras"
label = "Cameras"
type = "choice"
default = "unified"
choice = [{ value = "split", label = "Split" }, { value = "unified", label = "Unified" }]
"""
SPLIT_STATE = """format_version = 2

[[feature]]
package_id = "velk.coop"
id = "coop"
enabled = true
[feature.values]
cameras = "split"
"""
DIG = re.compile(r"^corvane: rb live dig local sim=(\d+) core=\w+ cpu=\w+ clk=\w+ tim=\w+ ram=\w+ dirty=\w+ "
                 r"mod=([0-9a-f]{8}) ", re.M)


def start(program, iso, work, slot, args, env):
    """One slot's corvane in its own folder, its output written to stdout.txt and stderr.txt there."""
    run_dir = os.path.join(work, "run%d" % slot)
    os.makedirs(run_dir, exist_ok=True)
    logs = [open(os.path.join(run_dir, name), "w") for name in ("stdout.txt", "stderr.txt")]
    p = subprocess.Popen([program, "--disc", iso, "--netplay", "--net-slot", str(slot)] + args, cwd=run_dir,
                         env=dict(os.environ, **env), stdout=logs[0], stderr=logs[1])
    for f in logs:
        f.close()
    p.logs = [f.name for f in logs]
    return p


def read_text(path):
    with open(path, errors="replace") as f:
        return f.read()


def finish(p, timeout):
    """Waits for the slot to end; its (stdout, stderr)."""
    p.wait(timeout=timeout)
    return read_text(p.logs[0]), read_text(p.logs[1])


def xvfb():
    """An Xvfb server on a display number it chooses; returns (process, ":N")."""
    r, w = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                              pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    with os.fdopen(r) as f:
        number = f.readline().strip()
    if not number:
        fail("Xvfb did not start")
    return server, ":" + number


def install_package(work, state=None):
    """The co-op package in the mods folder beside the program, with a state file when given."""
    package = os.path.join(work, "bin", "mods", "installed", "velk.coop", "1.0.0")
    os.makedirs(package)
    with open(os.path.join(package, "manifest.toml"), "w") as f:
        f.write(MANIFEST)
    if state:
        with open(os.path.join(work, "bin", "mods", "state.toml"), "w") as f:
            f.write(state)


def windowed_pair(program, iso, work, envs, watch=None):
    """Both slots in OpenGL windows on one Xvfb server; envs adds to each slot's environment and
    watch(procs, display) runs while they play. Returns [(out, err)] and the processes."""
    a, b = free_port(), free_port()
    bind0, bind1 = "127.0.0.1:%d" % a, "127.0.0.1:%d" % b
    server, display = xvfb()
    procs = []
    try:
        for slot, bind, dial in ((0, bind0, bind1), (1, bind1, bind0)):
            env = {"DISPLAY": display, "SDL_AUDIODRIVER": "dummy", "LIBGL_ALWAYS_SOFTWARE": "1"}
            env.update(envs[slot])
            procs.append(start(program, iso, work, slot,
                               ["--no-launcher", "--renderer", "opengl", "--net-delay", str(DELAY), "--net-bind", bind,
                                "--net-peer", dial], env))
        if watch:
            watch(procs, display)
        outs = [finish(procs[0], 400), finish(procs[1], 60)]
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        server.terminate()
        server.wait()
    return outs, procs


def common_digests(outs, procs, need):
    """Checks both peers ended well under the title profile without a divergence; returns the
    co-op digests {tick: digest} of the device ticks both printed, all equal and non-zero."""
    every = [text for pair in outs for text in pair]
    digs = []
    for slot, (out, err) in enumerate(outs):
        if procs[slot].returncode != 0:
            fail("slot %d status %d" % (slot, procs[slot].returncode), *every)
        if not re.search(r"^corvane: title netplay profile velk-coop-\S+ \(velk\.coop\)$", out, re.M):
            fail("slot %d: no title profile line" % slot, out)
        if "FIRST CORE DIVERGE" in err:
            fail("slot %d saw a divergence" % slot, err)
        digs.append(dict((int(t), m) for t, m in DIG.findall(err)))
    ticks = sorted(set(digs[0]) & set(digs[1]))
    if len(ticks) < need:
        fail("only %d device ticks in common" % len(ticks), *every)
    for t in ticks:
        if digs[0][t] != digs[1][t] or digs[0][t] == "00000000":
            fail("tick %d: co-op digests %s and %s" % (t, digs[0][t], digs[1][t]), *every)
    return dict((t, digs[0][t]) for t in ticks)


def title_case(program, bios, work, exe, native):
    program, iso = make_tree(program, bios, exe, work, "pads.iso")
    # No co-op package: the title plan cannot be formed and the match does not start.
    bind0, bind1 = "127.0.0.1:%d" % free_port(), "127.0.0.1:%d" % free_port()
    p = start(program, iso, work, 0, ["--headless", "--net-bind", bind0, "--net-peer", bind1], {})
    out, err = finish(p, 60)
    if p.returncode != 1 or "corvane: cannot clear mods for netplay: Title netplay settings feature is not " \
                            "installed\n" not in err:
        fail("without the package: status %d" % p.returncode, out, err)

    install_package(work)
    s0, s1 = scripts()
    want = expected(native, s0, s1)
    paths = []
    for slot, words in enumerate((s0, s1)):
        paths.append(os.path.join(work, "slot%d.pads" % slot))
        write_script(paths[slot], words)
    outs, procs = windowed_pair(program, iso, work, [{"PSX_TEST_PAD_SCRIPT": path} for path in paths])
    for slot, (out, err) in enumerate(outs):
        if sums(out) != want:
            fail("slot %d checksums %s, want %s" % (slot, sums(out), want), *[t for pair in outs for t in pair])
    digs = common_digests(outs, procs, (MARKER + FRAMES) // 32 - 2)
    last = max(digs)
    print("co-op title plan: %d equal checksums, co-op digest %s on both peers at %d device ticks" %
          (len(want), digs[last], len(digs)))


# The stand-in's frame record: the clear colour 0x10, 0x20, 0x30 over its 320 x 240 drawing area,
# the world's green block filled at (144 - camera x, 112 - camera y), its x in the fill's 16-pixel
# steps; the players at x 80 (the first) and 104 (the partner), y 32.
CLEAR = (0x10, 0x20, 0x30)
SEAT_BLOCK = dict((seat, ((144 - x) & ~15, 112 - 32)) for seat, x in ((0, 80), (1, 104)))
JOINED = re.compile(r"^coop_view_game joined (\d+)$", re.M)


def window_of(dpy, pid):
    """The mapped top-level window whose _NET_WM_PID is pid, or None."""
    from Xlib import X
    atom = dpy.intern_atom("_NET_WM_PID")
    pending = list(dpy.screen().root.query_tree().children)
    while pending:
        w = pending.pop()
        try:
            prop = w.get_full_property(atom, X.AnyPropertyType)
            if prop and prop.value and int(prop.value[0]) == pid and w.get_attributes().map_state == X.IsViewable:
                return w
            pending.extend(w.query_tree().children)
        except Exception:
            continue
    return None


def picture(dpy, w):
    """The window's pixels as an (h, w, 3) RGB array."""
    import numpy as np
    from Xlib import X
    g = w.get_geometry()
    raw = w.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF).data
    return np.frombuffer(raw, np.uint8).reshape(g.height, g.width, 4)[:, :, 2::-1].astype(int)


def seat_shown(px):
    """Where the picture's green block sits in the 320 x 240 frame (None without one), and
    whether the game's own blue block shows."""
    import numpy as np
    clear = (np.abs(px - np.array(CLEAR)) <= 10).all(axis=2)
    green = (px[:, :, 1] > 200) & (px[:, :, 0] < 60) & (px[:, :, 2] < 60)
    blue = (px[:, :, 2] > 200) & (px[:, :, 0] < 60) & (px[:, :, 1] < 60)
    frame = np.argwhere(clear | green)
    block = np.argwhere(green)
    if not len(frame) or not len(block):
        return None, bool(blue.any())
    (y0, x0), (y1, x1) = frame.min(axis=0), frame.max(axis=0) + 1
    (by, bx) = block.min(axis=0)
    return (round((bx - x0) * 320 / (x1 - x0)), round((by - y0) * 240 / (y1 - y0))), bool(blue.any())


def keep_png(px, path):
    """The picture as a PNG beside the runs, for a person to look at (when PIL is there)."""
    try:
        from PIL import Image
    except ImportError:
        return
    import numpy as np
    Image.fromarray(px.astype(np.uint8)).save(path)


def split_case(program, bios, work, exe):
    here = os.path.dirname(os.path.abspath(__file__))
    disc = os.path.join(work + ".disc")
    subprocess.run([sys.executable, os.path.join(here, "..", "..", "game", "coop", "coop_disc.py"), "build", disc,
                    "none"], check=True)
    arcs = os.path.join(disc, "files_arc")
    shutil.rmtree(arcs, ignore_errors=True)
    shutil.copytree(os.path.join(disc, "files", "ARC"), os.path.join(arcs, "ARC"))
    program, iso = make_tree(program, bios, exe, work, "view.iso", arcs)
    install_package(work, SPLIT_STATE)
    seen = {}

    def watch(procs, display):
        from Xlib import display as xdisplay
        dpy = xdisplay.Display(display)
        deadline = time.time() + 300
        # Each window is read several times once the partner has joined on both peers.
        while time.time() < deadline and len(seen) < 2:
            time.sleep(0.5)
            if any(p.poll() is not None for p in procs):
                return
            for slot, p in enumerate(procs):
                if slot in seen or not JOINED.search(read_text(p.logs[0])):
                    continue
                try:
                    w = window_of(dpy, p.pid)
                    if w is None:
                        continue
                    # At the screen's two sides (no window manager places them): a window another
                    # one covers has no pixels to read there.
                    width = dpy.screen().width_in_pixels
                    w.configure(x=0 if slot == 0 else max(0, width - w.get_geometry().width), y=0)
                    dpy.sync()
                    time.sleep(1)
                    seen[slot] = [picture(dpy, w) for _ in range(4)]
                except Exception as e:  # the window went away or moved under the read: try again
                    sys.stderr.write("reading slot %d's window: %r\n" % (slot, e))

    outs, procs = windowed_pair(program, iso, work, [{}, {}], watch)
    every = [text for pair in outs for text in pair]
    joined = []
    for slot, (out, err) in enumerate(outs):
        m = JOINED.search(out)
        if not m or "coop_view_game done" not in out:
            fail("slot %d: the partner never joined or the match did not end" % slot, *every)
        joined.append(int(m.group(1)))
    if joined[0] != joined[1]:
        fail("the partner joined at frames %d and %d" % tuple(joined), *every)
    for slot in (0, 1):
        if slot not in seen:
            fail("slot %d's window was never read" % slot, *every)
        keep_png(seen[slot][0], os.path.join(work, "window%d.png" % slot))
        for at, blue in map(seat_shown, seen[slot]):
            if at != SEAT_BLOCK[slot] or blue:
                fail("slot %d's window shows the block at %s (seat 0's at %s, seat 1's at %s)%s" %
                     (slot, at, SEAT_BLOCK[0], SEAT_BLOCK[1], ", the game's own frame" if blue else ""), *every)
    digs = common_digests(outs, procs, 20)
    late = sorted(set(v for t, v in digs.items() if t > joined[0] + 2))
    if len(late) < 2:
        fail("the co-op digest stays %s after the partner joined" % late, *every)
    print("co-op split views: each window shows its port's seat %s; co-op digests equal at %d device ticks, "
          "%d distinct after the partner joined at frame %d" % ([SEAT_BLOCK[s] for s in (0, 1)], len(digs),
                                                                 len(late), joined[0]))


def main():
    corvane, bios, work, case = sys.argv[1:5]
    if case == "split":
        split_case(corvane, bios, work, sys.argv[5])
    else:
        title_case(corvane, bios, work, sys.argv[5], sys.argv[6])


if __name__ == "__main__":
    main()
