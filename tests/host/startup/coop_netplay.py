#!/usr/bin/env python3
"""corvane with the co-op layer linked in runs its matches under the co-op title plan. Alone and
headless, with no co-op package in its mods folder, a match refuses to start. Then two such
corvane processes, each in an OpenGL window on one Xvfb server (llvmpipe: the title's plan needs
retained texture banks), their mods folders holding
the package "velk.coop" with "cameras" "unified", play a delay-sync match on loopback: both commit
the title profile, play the netplay_pads guest in step (the checksums of its host build fed both
scripts), never diverge (the core digest, which carries the co-op state digest, is compared every
frame), and show the same non-zero co-op digest at every device tick.

Usage: coop_netplay.py CORVANE BIOS_ROM NETPLAY_PADS_EXE NATIVE WORK_DIR"""
import os
import re
import subprocess
import sys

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
DIG = re.compile(r"^corvane: rb live dig local sim=(\d+) core=\w+ cpu=\w+ clk=\w+ tim=\w+ ram=\w+ dirty=\w+ "
                 r"mod=([0-9a-f]{8}) ", re.M)


def start(program, iso, work, slot, args, env):
    run_dir = os.path.join(work, "run%d" % slot)
    os.makedirs(run_dir, exist_ok=True)
    return subprocess.Popen([program, "--disc", iso, "--netplay", "--net-slot", str(slot)] + args, cwd=run_dir,
                            env=dict(os.environ, **env), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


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


def main():
    corvane, bios, exe, native, work = sys.argv[1:6]
    program, iso = make_tree(corvane, bios, exe, work, "pads.iso")
    a, b = free_port(), free_port()
    bind0, bind1 = "127.0.0.1:%d" % a, "127.0.0.1:%d" % b

    # No co-op package: the title plan cannot be formed and the match does not start.
    p = start(program, iso, work, 0, ["--headless", "--net-bind", bind0, "--net-peer", bind1], {})
    out, err = p.communicate(timeout=60)
    if p.returncode != 1 or "corvane: cannot clear mods for netplay: Title netplay settings feature is not " \
                            "installed\n" not in err:
        fail("without the package: status %d" % p.returncode, out, err)

    package = os.path.join(work, "bin", "mods", "installed", "velk.coop", "1.0.0")
    os.makedirs(package)
    with open(os.path.join(package, "manifest.toml"), "w") as f:
        f.write(MANIFEST)
    s0, s1 = scripts()
    want = expected(native, s0, s1)
    paths = []
    for slot, words in enumerate((s0, s1)):
        paths.append(os.path.join(work, "slot%d.pads" % slot))
        write_script(paths[slot], words)
    server, display = xvfb()
    procs = []
    try:
        for slot, bind, dial in ((0, bind0, bind1), (1, bind1, bind0)):
            env = {"DISPLAY": display, "SDL_AUDIODRIVER": "dummy", "LIBGL_ALWAYS_SOFTWARE": "1",
                   "PSX_TEST_PAD_SCRIPT": paths[slot]}
            procs.append(start(program, iso, work, slot,
                               ["--no-launcher", "--renderer", "opengl", "--net-delay", str(DELAY), "--net-bind", bind,
                                "--net-peer", dial], env))
        outs = [procs[0].communicate(timeout=400), procs[1].communicate(timeout=60)]
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        server.terminate()
        server.wait()
    every = [text for pair in outs for text in pair]
    digs = []
    for slot, (out, err) in enumerate(outs):
        if procs[slot].returncode != 0:
            fail("slot %d status %d" % (slot, procs[slot].returncode), *every)
        if not re.search(r"^corvane: title netplay profile velk-coop-\S+ \(velk\.coop\)$", out, re.M):
            fail("slot %d: no title profile line" % slot, out)
        if sums(out) != want:
            fail("slot %d checksums %s, want %s" % (slot, sums(out), want), *every)
        if "FIRST CORE DIVERGE" in err:
            fail("slot %d saw a divergence" % slot, err)
        digs.append(dict((int(t), m) for t, m in DIG.findall(err)))
    ticks = sorted(set(digs[0]) & set(digs[1]))
    if len(ticks) < (MARKER + FRAMES) // 32 - 2:
        fail("only %d device ticks in common" % len(ticks), *every)
    for t in ticks:
        if digs[0][t] != digs[1][t] or digs[0][t] == "00000000":
            fail("tick %d: co-op digests %s and %s" % (t, digs[0][t], digs[1][t]), *every)
    print("co-op title plan: %d equal checksums, co-op digest %s on both peers at %d device ticks" %
          (len(want), digs[0][ticks[-1]], len(ticks)))


if __name__ == "__main__":
    main()
