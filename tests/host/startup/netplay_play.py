#!/usr/bin/env python3
"""Two headless corvane processes play one disc (xorriso: SYSTEM.CNF naming the netplay_pads
guest program) in a delay-sync match over loopback, slot 0 and slot 1, each with its own pad
script (PSX_TEST_PAD_SCRIPT). Both must print the same checksums, equal to the program's host
build fed both scripts shifted by the input delay, and end with status 0.

Cases beyond the plain match (the first argument after the paths):
  play        the match above
  sigkill     slot 1 is killed mid-match: slot 0 ends with the peer-left sentence, status 0
  sigstop     slot 1 is stopped (silence limit 20 s): slot 0 ends with the admit-stall sentence
              after 2 s
  nopeer      slot 0 alone: the link-stall sentence after 90 s
  escape      slot 0 alone in a window (its own Xvfb): Escape pressed during the wait (XTest,
              python3-xlib) ends the direct match with status 0
  bindbusy    a Python socket holds 0.0.0.0:PORT: the start fails with the in-use sentence
  sync        each peer with cards of its own (--memcard-dir): before frame 1 the guest's sandboxed
              cards equal the host's, its own files stay byte for byte; a second match with equal
              cards moves no blob; one RAM byte poked on slot 1 (PSX_TEST_POKE_RAM) is reported once
              by both peers as the first divergence at that tick, and every 32nd tick's digest
              line carries device digests with the auxiliary one equal to zlib.crc32
  saveload    the host in a window (its own Xvfb) opens the save-state menu with F7, holds it open
              past the peers' liveness limit, picks slot 3 with its digit and saves with S (XTest,
              python3-xlib): both peers write equal slot files,
              the guest's in its sandbox; later L loads it: both go back to the save and every digest
              line and checksum after the load is the same on both peers, with no divergence
  netns       the match between two network namespaces, 5 % loss (nftables) each way and 50 +/- 50 ms
              of delay (wirefilter, 100 ms of jitter), with an input delay of 8 ticks
  rollback    the match in rollback mode with an input delay of 8 and auto delay off over about 2,000
              ticks while the host forces a rewind every 120 ticks (PSX_RB_DET_SELFTEST): every
              forced rewind begins for the guest's seat, is followed, replays and commits
              on both peers, no episode aborts, the last digest line of every 32nd tick agrees between
              the peers and the last checksum printed for each count (a replay prints again what it
              re-runs) is the host build's
  rollback_netns [LOSS]  the rollback match between two network namespaces, one link 40 ms each
              way (wirefilter) and LOSS % (default 0) dropped into each namespace (nftables), over
              about 6,000 ticks (the longer program, netplay_pads_long): the same checks
  rollback_det FRAMES  the determinism match between two namespaces, 5 % loss (nftables) and 50 +/- 50 ms
              each way (wirefilter), delay 5, prediction 8, a forced rewind every 200 ticks and the pad
              trace on, over FRAMES folded frames (1800: netplay_pads; 10500: netplay_pads_3min, three
              minutes): episodes without an abort storm, every 32nd tick's digests equal, the pads both
              peers settled on equal to each other and to the players', and the host build's checksums
              for them equal to the peers'
  rollback_bench FRAMES SECONDS  the same match without the pad trace, stopped after SECONDS: a line
              of figures per peer (presented frames and replayed ticks per second, episodes per
              minute, the longest admission stall)
  diag        the host in a window samples its keyboard in a rollback match with the Start traces,
              the barrier's timing and the CD bisect on; Return held a second: every kind of line
              of those switches appears in its standard error
  bootmismatch  two rollback peers whose machines differ at tick 0 (PSX_TEST_POKE_RAM on slot 1):
              both hold, the guest runs no further, and both end with the boot-mismatch sentence
              after the 3 s hold

Usage: netplay_play.py CORVANE BIOS_ROM NETPLAY_PADS_EXE NATIVE WORK_DIR CASE [LOSS | FRAMES [SECONDS]]"""
import hashlib
import os
import re
import shutil
import struct
import zlib
import signal
import socket
import subprocess
import sys
import time

from disc_tree import make_tree

DELAY = 2  # ticks; the namespace match takes a longer cushion for its slow link
NETNS_DELAY = 8
MARKER = 150  # the tick at which slot 0's script presses Select (the guest's start marker)
FRAMES = 1800


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def scripts(frames=FRAMES):
    """Slot 0's and slot 1's pad words by tick: released, then the marker, then patterns."""
    total = MARKER + frames + 200
    s0, s1 = [], []
    for t in range(total):
        if t < MARKER:
            w0, w1 = 0xFFFF, 0xFFFF
        elif t == MARKER:
            w0, w1 = 0xFFFE, 0xFFFF
        else:
            w0 = 0xFFFF ^ (1 << ((t // 7) % 16)) ^ (0x0100 if t % 13 < 4 else 0)
            w0 |= 1  # Select stays released after the marker
            w1 = 0xFFFF ^ (1 << ((t * 5 // 11) % 16)) ^ (0x2000 if t % 17 < 6 else 0)
        s0.append(w0)
        s1.append(w1)
    return s0, s1


def write_script(path, words):
    with open(path, "w") as f:
        f.write("# frame port word\n")
        last = None
        for t, w in enumerate(words):
            if w != last:
                f.write("%x 0 %04x\n" % (t, w))
                last = w


def expected(native, s0, s1, delay=DELAY):
    lines = []
    for t in range(len(s0)):
        a = 0xFFFF if t < delay else s0[t - delay]
        b = 0xFFFF if t < delay else s1[t - delay]
        lines.append("%x %x" % (a, b))
    r = subprocess.run([native], input="\n".join(lines) + "\n", capture_output=True, text=True, timeout=60)
    return sums(r.stdout)


def peer(program, iso, work, slot, bind, dial, script, extra_env=None, prefix=(), delay=DELAY, extra_args=(),
         logs=None):
    """One corvane of the match; logs, a pair of open files, takes its output instead of pipes."""
    run_dir = os.path.join(work, "run%d" % slot)
    os.makedirs(run_dir, exist_ok=True)
    env = dict(os.environ, PSX_TEST_PAD_SCRIPT=script)
    env.update(extra_env or {})
    argv = list(prefix) + [program, "--headless", "--disc", iso, "--netplay", "--net-slot", str(slot),
                           "--net-delay", str(delay), "--net-bind", bind]
    if dial:
        argv += ["--net-peer", dial]
    argv += list(extra_args)
    out, err = logs or (subprocess.PIPE, subprocess.PIPE)
    return subprocess.Popen(argv, cwd=run_dir, env=env, stdout=out, stderr=err, text=True)


def sums(out):
    return [l for l in out.splitlines() if re.match(r"netplay_pads \d+ [0-9a-f]{8}$", l)]


def settled_sums(out):
    """The checksums of the committed timeline: a replay prints again what it re-runs, and the
    last line for a count is the one that stood."""
    last = {}
    for line in sums(out):
        last[int(line.split()[1])] = line
    return [last[n] for n in sorted(last)]


def fail(msg, *outs):
    for o in outs:
        sys.stderr.write(o[-6000:] + "\n----\n")
    raise SystemExit(msg)


def stop(procs):
    """Kills the processes still running (a failed or timed-out wait leaves them)."""
    for p in procs:
        if p.poll() is None:
            p.kill()
            p.wait()


def wait_line(p, pattern, timeout):
    """Reads p's stdout until a line matches; returns the text read."""
    text = ""
    deadline = time.time() + timeout
    while time.time() < deadline:
        line = p.stdout.readline()
        if not line:
            break
        text += line
        if re.search(pattern, line):
            return text
    fail("no line %r within %d s" % (pattern, timeout), text)


def card_bytes(tag):
    """A 131,072-byte card image of its own: the tag repeated."""
    return (tag.encode() * (131072 // len(tag) + 1))[:131072]


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


POKE_TICK = 300
DIG = re.compile(r"corvane: rb live dig local sim=(\d+) core=\w+ cpu=\w+ clk=\w+ tim=\w+ ram=\w+ dirty=\w+ "
                 r"mod=\w+ av=(\w+) cd=(\w+) spu=(\w+) mdec=(\w+) aux=(\w+)")


def sync_pair(program, iso, work, bind0, bind1, p0s, p1s, dirs, env1=None):
    procs = []
    for slot, bind, dial, script in ((0, bind0, bind1, p0s), (1, bind1, bind0, p1s)):
        p = peer(program, iso, work, slot, bind, dial, script, env1 if slot == 1 else None,
                 extra_args=("--memcard-dir", dirs[slot]))
        procs.append(p)
    outs = [p.communicate(timeout=240) for p in procs]
    for i, p in enumerate(procs):
        if p.returncode != 0:
            fail("slot %d status %d" % (i, p.returncode), outs[i][0], outs[i][1])
    return outs


def sync_case(program, iso, work, bind0, bind1, p0s, p1s):
    dirs = [os.path.join(work, "cards%d" % i) for i in (0, 1)]
    for d, tags in zip(dirs, (("host-one", "host-two"), ("guest-1", "guest-2"))):
        os.makedirs(d, exist_ok=True)
        for n, tag in enumerate(tags):
            with open(os.path.join(d, "card%d.mcd" % (n + 1)), "wb") as f:
                f.write(card_bytes(tag))
    host_cards = [sha(os.path.join(dirs[0], "card%d.mcd" % n)) for n in (1, 2)]
    guest_cards = [sha(os.path.join(dirs[1], "card%d.mcd" % n)) for n in (1, 2)]
    outs = sync_pair(program, iso, work, bind0, bind1, p0s, p1s, dirs,
                     {"PSX_TEST_POKE_RAM": "%d:0x1c0000:0x5a" % POKE_TICK})
    (out0, err0), (out1, err1) = outs
    m = re.search(r"corvane: netplay guest sandbox -> (\S+)", out1)
    if not m:
        fail("no sandbox line", out1)
    sandbox = m.group(1) if os.path.isabs(m.group(1)) else os.path.join(work, "run1", m.group(1))
    got = [sha(os.path.join(sandbox, "card%d.mcd" % n)) for n in (1, 2)]
    if got != host_cards:
        fail("sandboxed cards %s, host's %s" % (got, host_cards), out1)
    if [sha(os.path.join(dirs[1], "card%d.mcd" % n)) for n in (1, 2)] != guest_cards:
        fail("the guest's own cards changed")
    if "MEMCARD sync — host cards imported (262148 bytes)" not in out1:
        fail("no import line", out1)
    for name, err in (("host", err0), ("guest", err1)):
        firsts = re.findall(r"corvane: rb FIRST CORE DIVERGE sim=(\d+) local=\w+ peer=\w+ \| local parts ", err)
        if firsts != [str(POKE_TICK)]:
            fail("%s: first divergence lines %s" % (name, firsts), err)
        digs = {int(d[0]): [int(x, 16) for x in d[1:]] for d in DIG.findall(err)}
        for t in (32, 64, 96):
            if t not in digs or 0 in digs[t]:
                fail("%s: tick %d digests %s" % (name, t, digs.get(t)), err)
            av, cd, spu, mdec, aux = digs[t]
            if aux != zlib.crc32(struct.pack("<II", spu, mdec)):
                fail("%s: tick %d aux %08x" % (name, t, aux))
        if 33 in digs:
            fail("%s: a digest line for tick 33" % name)
    if "PSX_TEST_POKE_RAM sim=%d" % POKE_TICK not in err1 or "PSX_TEST_POKE_RAM" in err0:
        fail("the poke ran on the wrong peer", err0, err1)

    # Equal cards: the probe is answered yes and no blob moves.
    shutil.copy(os.path.join(dirs[0], "card1.mcd"), os.path.join(dirs[1], "card1.mcd"))
    shutil.copy(os.path.join(dirs[0], "card2.mcd"), os.path.join(dirs[1], "card2.mcd"))
    (out0, err0), (out1, err1) = sync_pair(program, iso, work, bind0, bind1, p0s, p1s, dirs)
    if "MEMCARD sync — host cards imported" in out1:
        fail("a blob moved for equal cards", out1)
    if "FIRST CORE DIVERGE" in err0 + err1:
        fail("a divergence without a poke", err0, err1)
    print("sync: sandboxed cards equal the host's, the guest's own unchanged; one divergence at tick %d" %
          POKE_TICK)


class Xvfb:
    """An Xvfb of this test's own and an XTest connection to it (python3-xlib); env runs a program
    in it. focus() waits for the first mapped, named top-level window and gives it the keyboard."""

    def __enter__(self):
        from Xlib import display
        # The server picks a free display and names it on the pipe: a fixed number could be one
        # another test's server holds, and the match's window and keys would go there.
        rd, wr = os.pipe()
        try:
            self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(wr), "-screen", "0", "1024x768x24", "-nolisten",
                                          "tcp"], pass_fds=(wr,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        finally:
            os.close(wr)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(rd, 16)
            if not chunk:
                break
            number += chunk
        os.close(rd)
        if not number.strip():
            self.proc.wait()
            fail("Xvfb did not start")
        num = int(number)
        self.dpy = None
        for _ in range(100):
            try:
                self.dpy = display.Display(":%d" % num)
                break
            except Exception:
                time.sleep(0.1)
        if self.dpy is None:
            self.__exit__()
            fail("Xvfb :%d did not start" % num)
        self.env = dict(os.environ, DISPLAY=":%d" % num, SDL_AUDIODRIVER="dummy", LIBGL_ALWAYS_SOFTWARE="1")
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()

    def focus(self):
        from Xlib import X
        win = None
        for _ in range(200):
            for child in self.dpy.screen().root.query_tree().children:
                try:
                    if child.get_attributes().map_state == X.IsViewable and child.get_wm_name():
                        win = child
                except Exception:
                    pass
            if win:
                break
            time.sleep(0.05)
        if win is None:
            fail("no window")
        time.sleep(0.5)
        win.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.dpy.sync()

    def hold(self, name, seconds):
        """One key held down for seconds, then released."""
        from Xlib import X, XK
        from Xlib.ext import xtest
        key = self.dpy.keysym_to_keycode(XK.string_to_keysym(name))
        xtest.fake_input(self.dpy, X.KeyPress, key)
        self.dpy.sync()
        time.sleep(seconds)
        xtest.fake_input(self.dpy, X.KeyRelease, key)
        self.dpy.sync()
        time.sleep(0.3)

    def press(self, name, settle=0.3):
        """One key pressed and released, then settle seconds for the program to take it."""
        from Xlib import X, XK
        from Xlib.ext import xtest
        key = self.dpy.keysym_to_keycode(XK.string_to_keysym(name))
        xtest.fake_input(self.dpy, X.KeyPress, key)
        xtest.fake_input(self.dpy, X.KeyRelease, key)
        self.dpy.sync()
        time.sleep(settle)


def wait_file(path, pattern, timeout, procs=()):
    """Waits until a line of the growing file matches; returns the match."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        with open(path, errors="replace") as f:
            m = re.search(pattern, f.read(), re.M)
        if m:
            return m
        if any(p.poll() is not None for p in procs):
            break
        time.sleep(0.1)
    with open(path, errors="replace") as f:
        fail("no line %r in %s within %d s" % (pattern, path, timeout), f.read())


def slot_files(root, slot, skip=None):
    """The slot's snapshot files under root (leaving out the folder skip)."""
    found = []
    for d, subdirs, files in os.walk(root):
        if skip and os.path.abspath(d).startswith(os.path.abspath(skip)):
            continue
        found += [os.path.join(d, f) for f in files if f.endswith("_slot%02d.pst" % slot)]
    return found


SAVE_SLOT = 3


def menu_save(x, logs, slot, menu_settle, procs):
    """The host saves the slot through the save-state menu (F7, the slot's digit, S), the menu
    given menu_settle seconds to open; waits until both peers wrote it and returns the host's
    line (its group 1: whether the state moved)."""
    for k, settle in (("F7", menu_settle), (str(slot + 1), 0.3), ("s", 0.3)):
        x.press(k, settle)
    saved = wait_file(logs[0, "out"], r"netplay save slot=%d — (hashes match, skip transfer|transferring \d+)" % slot,
                      60, procs)
    wait_file(logs[1, "out"], r"netplay guest save slot=%d — (hashes match|synced)" % slot, 60, procs)
    return saved


def saveload_case(program, iso, work, bind0, bind1, p0s, p1s):
    """The host, in a window, saves slot 3 and later loads it through the save-state menu (F7, the
    slot's digit, S to save, L to load), typed through XTest; the guest plays headless."""
    dirs = [os.path.join(work, "cards%d" % i) for i in (0, 1)]
    for d in dirs:
        os.makedirs(d, exist_ok=True)
    logs = {}
    for slot in (0, 1):
        for stream in ("out", "err"):
            logs[slot, stream] = os.path.join(work, "%s%d.log" % (stream, slot))
    key = str(SAVE_SLOT + 1)
    with Xvfb() as x:
        procs = []
        try:
            for slot, bind, dial, script in ((0, bind0, bind1, p0s), (1, bind1, bind0, p1s)):
                run_dir = os.path.join(work, "run%d" % slot)
                os.makedirs(run_dir, exist_ok=True)
                # Save states need the game's identity: a game.toml naming the disc's program.
                with open(os.path.join(run_dir, "game.toml"), "w") as f:
                    f.write('[game]\nname = "netplay pads"\nid = "SLUS-99001"\nexe = "%s"\n[recompiler]\nseeds = "s"\n' %
                            os.path.join(work, "disc", "SLUS_990.01"))
                argv = [program] + (["--no-launcher", "--renderer", "software"] if slot == 0 else ["--headless"])
                argv += ["--disc", iso, "--netplay", "--net-slot", str(slot), "--net-delay", str(DELAY),
                         "--net-bind", bind, "--net-peer", dial, "--memcard-dir", dirs[slot]]
                with open(logs[slot, "out"], "w") as out, open(logs[slot, "err"], "w") as err:
                    procs.append(subprocess.Popen(argv, cwd=run_dir, env=dict(x.env, PSX_TEST_PAD_SCRIPT=script),
                                                  stdout=out, stderr=err))
            wait_file(logs[0, "out"], r"^netplay_pads 240 ", 120, procs)
            x.focus()
            # The menu stays open longer than the peers' liveness limit (1.5 s): the match goes on.
            saved = menu_save(x, logs, SAVE_SLOT, 2.0, procs)
            wait_file(logs[0, "out"], r"^netplay_pads 480 ", 120, procs)
            for k in ("F7", key, "l"):
                x.press(k)
            wait_file(logs[0, "out"], r"netplay load slot=%d — mutual ready" % SAVE_SLOT, 60, procs)
            for p in procs:
                p.wait(timeout=240)
        finally:
            stop(procs)
    text = {k: open(v, errors="replace").read() for k, v in logs.items()}
    for slot, p in enumerate(procs):
        if p.returncode != 0:
            fail("slot %d status %d" % (slot, p.returncode), text[slot, "out"], text[slot, "err"])

    # Both peers wrote slot 3 at the same tick: equal files, the guest's in its sandbox only.
    m = re.search(r"corvane: netplay guest sandbox -> (\S+)", text[1, "out"])
    if not m:
        fail("no sandbox line", text[1, "out"])
    sandbox = os.path.join(work, "run1", m.group(1))
    host_files, guest_files = slot_files(dirs[0], SAVE_SLOT), slot_files(sandbox, SAVE_SLOT)
    if len(host_files) != 1 or len(guest_files) != 1:
        fail("slot files: host %s, guest %s" % (host_files, guest_files))
    if sha(host_files[0]) != sha(guest_files[0]):
        fail("the peers' slot %d files differ" % SAVE_SLOT)
    if slot_files(dirs[1], SAVE_SLOT, skip=sandbox):
        fail("the guest wrote its own save folder")

    # Both applied the load and resumed in step: no divergence, and every digest line and
    # checksum written after the load is the same on both peers.
    after = {}
    for slot in (0, 1):
        err = text[slot, "err"]
        if "FIRST CORE DIVERGE" in err:
            fail("slot %d diverged" % slot, err)
        loaded = err.rfind("savestate: load_timing")
        if loaded < 0:
            fail("slot %d never applied the load" % slot, text[slot, "out"], err)
        out = text[slot, "out"]
        resumed = re.search(r"netplay load slot=%d — (mutual ready|ready acked)" % SAVE_SLOT, out)
        if not resumed:
            fail("slot %d did not resume from the load" % slot, out)
        after[slot] = (DIG.findall(err[loaded:]), sums(out[resumed.end():]))
        before = sums(out[:resumed.start()])
        if not before or not after[slot][1] or int(after[slot][1][0].split()[1]) >= int(before[-1].split()[1]):
            fail("slot %d: the program did not go back to the save (%s, then %s)" % (
                slot, before[-1:], after[slot][1][:1]), out)
    # The peer whose program ends first leaves the match, so the other may write a digest line
    # more: the ticks both wrote are compared.
    digs = [dict((d[0], d[1:]) for d in after[slot][0]) for slot in (0, 1)]
    common = set(digs[0]) & set(digs[1])
    same = all(digs[0][t] == digs[1][t] for t in common) and after[0][1] == after[1][1]
    if not same or len(common) < 10 or len(after[0][1]) < 10:
        fail("after the load: host %d digests, %d checksums; guest %d, %d; %d ticks in common; equal %s" % (
            len(after[0][0]), len(after[0][1]), len(after[1][0]), len(after[1][1]), len(common), same),
            text[0, "err"], text[1, "err"])
    print("saveload: slot %d equal on both peers (%s); after the load %d digest lines and %d checksums equal" % (
        SAVE_SLOT, saved.group(1), len(common), len(after[0][1])))


# Forced rewinds every 60 ticks: on loopback the inputs come in time and nothing else would
# replay, so the tip produced after a driver's admission or in a replayed frame would show only
# when the machine happened to be slow.
DIAG_ENV = {"PSX_NET_MODE": "rollback", "PSX_RB_AUTO_DELAY": "0", "PSX_RB_DET_SELFTEST": "60",
            "PSX_RB_PAD_TRACE": "1", "PSX_START_BISECT": "1",
            "PSX_START_BISECT_SPIN": "1", "PSX_START_BISECT_NO_GC_UPDATE_IN_ADMIT": "1", "PSX_NETPLAY_TIMING": "1",
            "PSX_FPS_TELEMETRY": "1", "PSX_RB_CD_BISECT": "1"}
DIAG_LINES = (
    ("the trace switch", r"^corvane: rb pad-trace ON "),
    ("a device sample with Start", r"^corvane: rb pad-trace dev sim=\d+ ms=\d+ card=0 fallback=0 sdl_start=1 "
                                   r"start_bit=1 buttons=ffff→fff7 START↓ tip_hold="),
    ("the captured Start sample", r"^corvane: start-bisect n=\d+ mode=online path=cap wall_ms=\d+ sim=\d+ sdl=na "
                                  r"cap=1 "),
    ("the staged Start", r"^corvane: rb pad-trace stage sim=\d+ buttons=ffff→fff7 latch=new START↓ "),
    ("a produced tip", r"^corvane: start-bisect n=\d+ mode=online path=tip wall_ms=\d+ sim=\d+ sdl=na cap=na "),
    ("the applied Start", r"^corvane: rb pad-trace sio sim=\d+ slot=0 buttons=ffff→fff7 apply_n=0 START↓ "),
    ("the gamepad update left out", r"^corvane: start-bisect NO GameControllerUpdate in admit spin$"),
    ("the barrier's timing in the FPS line", r"^\[FPS\] game: [\d.]+ fps \([\d.]+x\) \| frames: \d+ \| guest=[\d.]+ "
                                             r"ms/f admit=[\d.]+ ms/f replay=\d+% present_gap_p95=\d+ ms max=\d+ ms "
                                             r"\(n=\d+\)$"),
    ("a CD bisect crumb in the window", r"^corvane: rb cd-bisect sim=(1[5-9]\d|2[0-4]\d) cyc=\d+ csv=\d+ pc="),
)


def diag_case(program, iso, work, bind0, bind1, p1s):
    """The host in a window (its own Xvfb) samples its keyboard with the Start traces, the
    timing counters and the CD bisect on; Return (Start) is held a second through XTest. The
    host's standard error shows the device sample, the captured, staged and applied Start, a
    produced tip, the left-out gamepad update, the barrier's figures in the FPS line and the CD
    bisect's per-tick crumbs; neither peer ends or diverges."""
    logs = {(slot, stream): os.path.join(work, "%s%d.log" % (stream, slot)) for slot in (0, 1) for stream in
            ("out", "err")}
    with Xvfb() as x:
        procs = []
        try:
            for slot, bind, dial in ((0, bind0, bind1), (1, bind1, bind0)):
                run_dir = os.path.join(work, "run%d" % slot)
                os.makedirs(run_dir, exist_ok=True)
                argv = [program] + (["--no-launcher", "--renderer", "software"] if slot == 0 else ["--headless"])
                argv += ["--disc", iso, "--netplay", "--net-slot", str(slot), "--net-delay", str(DELAY),
                         "--net-bind", bind, "--net-peer", dial]
                env = dict(x.env, **DIAG_ENV)
                if slot == 1:
                    env["PSX_TEST_PAD_SCRIPT"] = p1s
                with open(logs[slot, "out"], "w") as out, open(logs[slot, "err"], "w") as err:
                    procs.append(subprocess.Popen(argv, cwd=run_dir, env=env, stdout=out, stderr=err))
            # The program waits for the host's Select marker, which nobody presses here: the
            # match runs on and the peers are stopped once the Start press was applied.
            wait_file(logs[0, "err"], r"^corvane: rb live dig local sim=(2[4-9]\d|[3-9]\d\d|\d{4,}) ", 120, procs)
            x.focus()
            x.hold("Return", 1.0)
            wait_file(logs[0, "err"], r"^corvane: rb pad-trace sio sim=\d+ slot=0 buttons=ffff→fff7 ", 60, procs)
            time.sleep(3)
            ended = [p.poll() for p in procs]
        finally:
            stop(procs)
    text = {k: open(v, errors="replace").read() for k, v in logs.items()}
    for slot in (0, 1):
        if ended[slot] is not None or "FIRST CORE DIVERGE" in text[slot, "err"]:
            fail("slot %d ended (%s) or diverged" % (slot, ended[slot]), text[slot, "out"], text[slot, "err"])
    missing = [what for what, pattern in DIAG_LINES if not re.search(pattern, text[0, "err"], re.M)]
    if missing:
        fail("the host's standard error lacks: " + "; ".join(missing), text[0, "err"])
    print("diag: %d kinds of diagnostic line in a windowed rollback match" % len(DIAG_LINES))


RB_EVERY = 120
RB_ENV = {"PSX_NET_MODE": "rollback", "PSX_RB_AUTO_DELAY": "0", "PSX_RB_DET_SELFTEST": str(RB_EVERY)}
RB_NETNS_FRAMES = 5800  # the longer program between namespaces (netplay_pads_long): about 6,000 ticks
LIVE_DIG = re.compile(r"corvane: rb live dig local sim=(\d+) (core=.*)$", re.M)



def logged_pair(program, iso, work, binds, words, env, prefixes, delay, timeout, until=None):
    """Runs the two peers of a match on their scripts (pad words by tick) with their output in files
    (a peer blocked on a full pipe would stop answering the other; the files stay in the work folder
    for a failure's post-mortem). until (seconds), when given, stops both peers then. Returns
    ((out, err) of slot 0, of slot 1), the processes and the seconds taken."""
    paths = [[os.path.join(work, "%s%d.log" % (stream, slot)) for stream in ("out", "err")] for slot in (0, 1)]
    files = [[open(path, "w") for path in pair] for pair in paths]
    scripts_at = []
    for slot in (0, 1):
        scripts_at.append(os.path.join(work, "rb_slot%d.pads" % slot))
        write_script(scripts_at[slot], words[slot])
    t0 = time.time()
    procs = [peer(program, iso, work, slot, binds[slot], binds[1 - slot], scripts_at[slot], env, prefix=prefixes[slot],
                  delay=delay, logs=files[slot])
             for slot in (0, 1)]
    try:
        for p in procs:
            left = (until if until else timeout) - (time.time() - t0)
            try:
                p.wait(timeout=max(left, 0.1))
            except subprocess.TimeoutExpired:
                if not until:
                    raise
    finally:
        stop(procs)
        for pair in files:
            for f in pair:
                f.close()
    took = time.time() - t0
    outs = [tuple(open(path, errors="replace").read() for path in pair) for pair in paths]
    return outs[0], outs[1], procs, took


def rollback_case(program, iso, work, bind0, bind1, native, frames=FRAMES, prefixes=((), ()), label="rollback"):
    """The rollback match over the program's folded frames and its checks; prefixes run each peer (a
    namespace's "ip netns exec")."""
    s0, s1 = scripts(frames)
    want = expected(native, s0, s1, NETNS_DELAY)
    if len(want) != frames // 60:
        fail("the host build printed %d checksums" % len(want))
    (out0, err0), (out1, err1), procs, took = logged_pair(program, iso, work, (bind0, bind1), (s0, s1), RB_ENV,
                                                        prefixes, NETNS_DELAY, 1500)
    rollback_checks(want, frames, (out0, err0, procs[0].returncode), (out1, err1, procs[1].returncode), label, took)


def rollback_checks(want, frames, host, guest, label, took):
    """The rollback match's checks on each peer's standard output, standard error and status (also
    run by hand on the logs a run left in its folder)."""
    (out0, err0, rc0), (out1, err1, rc1) = host, guest
    got = [settled_sums(out0), settled_sums(out1)]
    if got[0] != want or got[1] != want or rc0 != 0 or rc1 != 0:
        fail("statuses %d %d, checksums\n%s\n%s\nwant\n%s" % (rc0, rc1, got[0], got[1], want), out0, err0, out1, err1)
    rewinds = re.findall(r"corvane: rb det-selftest rewind mismatch=(\d+)", err0)
    if len(rewinds) < (MARKER + frames) // RB_EVERY - 2 or re.search("det-selftest", err1):
        fail("%d self-test rewinds on the host" % len(rewinds), err0, err1)
    # A begin whose load the follower's settled timeline has passed is refused, and the leader
    # aborts it and realigns both: a few of those. Two machines beginning at once (a held tip
    # yielding to a late input as the host forces its rewind, which a slow or lossy link makes
    # likely) resolve by slot: the higher one aborts its own and follows the other's, each
    # yield followed and, short of a storm, at most one per four commits. A leader whose late
    # extension finds the follower's tip hold already committed ends its episode at the
    # follower's commit tick (a tick the follower did commit), counted with the yields. No other
    # abort.
    refused = [set(re.findall(r"corvane: rb follow REFUSED epoch=(\d+) load=\d+ — behind agreed tip", e))
               for e in (err0, err1)]
    commit_line = r"corvane: rb (?:ownership (?:Live|final) tip=(\d+) |episode commit through=(\d+) \(tip-hold\))"
    committed = [set(a or b for a, b in re.findall(commit_line, e)) for e in (err0, err1)]
    for name, err, theirs, peer_commits in (("host", err0, refused[1], committed[1]),
                                            ("guest", err1, refused[0], committed[0])):
        commits = len(re.findall(commit_line, err))
        aborts = re.findall(r"corvane: rb episode ABORT — (.*)", err)
        answered = [a for a in aborts if re.match(r"peer follow NACK load=\d+ \(peer tip=\d+ ahead\)$", a)]
        yielded = [a for a in aborts if a == "tie-break yield (dual initiation)"]
        abandoned = [a for a in aborts if a == "tip-extend abandon (peer committed below extension)"]
        overtaken = re.findall(r"corvane: rb tip-extend ABANDON — peer COMMIT epoch=\d+ tick=(\d+) ", err)
        uncommitted = [t for t in overtaken if t not in peer_commits]
        winners = re.findall(r"corvane: rb tie-break YIELD our epoch=\d+ to peer epoch=(\d+) ", err)
        unfollowed = [e for e in winners if not re.search(r"corvane: rb follow epoch=%s " % e, err)]
        cap = max(2, len(rewinds) // 10)
        ended = len(yielded) + len(abandoned)
        if (commits < len(rewinds) - len(theirs) or len(answered) + ended != len(aborts)
                or len(answered) > cap or 4 * ended > commits + 8 or len(winners) != len(yielded) or unfollowed
                or len(overtaken) != len(abandoned) or uncommitted):
            fail("%s: %d commits for %d rewinds, aborts %s, yields to %s of which not followed %s, extensions "
                 "abandoned at peer commits %s of which the peer never committed %s"
                 % (name, commits, len(rewinds), aborts, winners, unfollowed, overtaken, uncommitted), err)
    begun = dict((m, (e, s)) for e, m, s in re.findall(
        r"corvane: rb begin epoch=(\d+) mismatch=(\d+) load=\d+ target=\d+ slot=(-?\d+) ", err0))
    followed = set(re.findall(r"corvane: rb follow epoch=(\d+) ", err1)) | refused[1]
    unfollowed = [m for m in rewinds if begun.get(m, ("", ""))[0] not in followed]
    if unfollowed:
        fail("self-test rewinds at %s not begun or not followed" % unfollowed, err0, err1)
    # The forced rewinds correct the guest's seat.
    other_seat = [m for m in rewinds if begun[m][1] != "1"]
    if other_seat:
        fail("self-test rewinds at %s begun for another seat" % other_seat, err0)
    digs = [dict(LIVE_DIG.findall(e)) for e in (err0, err1)]
    ticks = sorted(set(digs[0]) & set(digs[1]), key=int)
    if len(ticks) < (MARKER + frames) // 32 - 2:
        fail("%d digest lines in common" % len(ticks), err0, err1)
    for t in ticks:
        if digs[0][t] != digs[1][t]:
            fail("tick %s digests differ:\n%s\n%s" % (t, digs[0][t], digs[1][t]), err0, err1)
    print("%s: %d self-test rewinds committed on both peers, %d equal digest lines, %d equal checksums; "
          "%.1f s" % (label, len(rewinds), len(ticks), len(want), took))


RB_NETNS_DELAY_MS = 40


def rollback_netns_case(program, iso, work, native, loss):
    """The rollback match between two namespaces: one link holds each frame 40 ms each way
    (wirefilter), and each namespace drops loss % of what it receives (nftables)."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
    import netns
    with netns.Lab() as lab:
        na, nb = lab.namespace("a"), lab.namespace("b")
        hub = lab.bridge("hub")
        lab.attach(na, hub, "192.168.81.1/24")
        lab.attach(nb, hub, "192.168.81.2/24", delay_ms=RB_NETNS_DELAY_MS)
        lab.loss(na, loss)
        lab.loss(nb, loss)
        rollback_case(program, iso, work, "192.168.81.1:7777", "192.168.81.2:7777", native, RB_NETNS_FRAMES,
                      prefixes=(("ip", "netns", "exec", na), ("ip", "netns", "exec", nb)),
                      label="rollback, namespaces with %d ms and %d %% loss" % (RB_NETNS_DELAY_MS, loss))


SIO = re.compile(r"corvane: rb pad-trace sio sim=(\d+) slot=(\d) buttons=[0-9a-f]{4}\u2192([0-9a-f]{4}) apply_n=\d+.* "
                 r"resim=(\d) ")
AUDIT_FIN = re.compile(r"corvane: rb audit fin sim=(\d+) .*? s0=([0-9a-f]{4}|----)\S* s1=([0-9a-f]{4}|----)")
LOAD = re.compile(r"corvane: rb (?:realign|tip-extend snap|snap) applied tick=(\d+) ")
WENT_LIVE = re.compile(r"corvane: rb (?:ownership Live tip=|episode commit through=)")


def applied_pads(err, end):
    """The pads the guest settled on, slot 0's and slot 1's word by tick 0..end-1, from the peer's
    pad trace: a live "sio" line starts a run of its word at its tick, and a replayed tick takes
    the rows its "audit fin" line shows (a replay's run starts where the trace says nothing new).
    Later lines overwrite earlier ones, so what stands is the last run through each tick. A
    snapshot loaded while a replay was under way (one abandoned part-way, then realigned to a
    later tick's snapshot) brings the ticks through its own from the run that saved it: the
    replay's last row does not run on over them. A realign to a tick the run had passed plays
    the ticks after it again, live: their new lines stand."""
    words = [[None] * end for _ in (0, 1)]
    cur = [[0, 0xFFFF], [0, 0xFFFF]]  # per slot: the tick the last word covers from, the word
    replaying = False  # the last run is a replay's and no tick was played live after it

    def fill(slot, upto):
        t, w = cur[slot]
        for k in range(t, min(upto, end)):
            words[slot][k] = w

    for line in err.splitlines():
        m = SIO.match(line)
        if m and m.group(4) == "0" and " episode=0 " in line or WENT_LIVE.match(line):
            replaying = False
        if m and m.group(4) == "0":
            sim, slot, w = int(m.group(1)), int(m.group(2)), int(m.group(3), 16)
            if slot < 2 and sim >= cur[slot][0]:
                fill(slot, sim)
                cur[slot] = [sim, w]
            continue
        m = AUDIT_FIN.match(line)
        if m:
            sim = int(m.group(1))
            for slot in (0, 1):
                if m.group(2 + slot) == "----":
                    fail("replayed tick %d without slot %d's row" % (sim, slot), line)
                fill(slot, sim)
                if sim < end:
                    words[slot][sim] = int(m.group(2 + slot), 16)
                cur[slot] = [sim + 1, int(m.group(2 + slot), 16)]
            replaying = True
            continue
        m = LOAD.match(line)
        if m:
            tick = int(m.group(1))
            realign = m.group(0).startswith("corvane: rb realign")
            for slot in (0, 1):
                if cur[slot][0] <= tick and replaying:
                    kept = words[slot][tick] if tick < end else None
                    cur[slot] = [tick + 1, cur[slot][1] if kept is None else kept]
                elif tick < cur[slot][0] and realign and tick < end:
                    # Back to a tick the run had passed: the ticks after it are played again.
                    cur[slot] = [tick + 1, words[slot][tick]]
    for slot in (0, 1):
        fill(slot, end)
    return words


DET_DELAY = 5
DET_ENV = {"PSX_NET_MODE": "rollback", "PSX_RB_AUTO_DELAY": "0", "PSX_RB_DET_SELFTEST": "200",
           "PSX_NET_PREDICTION": "8", "PSX_RB_PAD_TRACE": "1", "PSX_NET_DIAG": "1"}
EPISODE = re.compile(r"corvane: rb (?:begin|follow) epoch=(\d+) ")
ABORT = re.compile(r"corvane: rb episode ABORT")


def lossy_lab(run):
    """Two namespaces on a hub, each link 50 +/- 50 ms (wirefilter: 100 ms of jitter) and 5 % loss
    into each namespace (nftables); run(prefixes, binds) plays the match in them."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
    import netns
    with netns.Lab() as lab:
        na, nb = lab.namespace("a"), lab.namespace("b")
        hub = lab.bridge("hub")
        lab.attach(na, hub, "192.168.83.1/24", delay_ms=50, jitter_ms=50)
        lab.attach(nb, hub, "192.168.83.2/24", delay_ms=50, jitter_ms=50)
        lab.loss(na, 5)
        lab.loss(nb, 5)
        return run((("ip", "netns", "exec", na), ("ip", "netns", "exec", nb)), ("192.168.83.1:7777", "192.168.83.2:7777"))


def rollback_det_case(program, iso, work, native, frames):
    """The determinism match: rollback mode (delay 5, prediction 8) between two namespaces under
    loss and jitter, the scripts' presses apart in timing so that remote inputs are predicted and
    corrected, and a forced rewind every 200 ticks on the host. Both peers must have played
    episodes without an abort storm and end together; every 32nd tick's digest line must agree;
    the pads each peer's trace shows it settled on must agree, be the pads the players pressed
    (shifted by the delay), and give the host build the checksums the peers printed."""
    s0, s1 = scripts(frames)
    (out0, err0), (out1, err1), procs, took = lossy_lab(lambda prefixes, binds: logged_pair(
        program, iso, work, binds, (s0, s1), DET_ENV, prefixes, DET_DELAY, 3000))
    det_checks(native, frames, (out0, err0, out1, err1), [p.returncode for p in procs], took)


def det_checks(native, frames, logs, statuses, took):
    """The determinism match's checks on its peers' output (slot 0's out and err, then slot 1's)
    and exit statuses; apart from the run so that a kept run's logs can be checked again."""
    s0, s1 = scripts(frames)
    out0, err0, out1, err1 = logs
    # The peer that ends first leaves the other; any other end of the match is a failure.
    ended = re.findall(r"corvane: The match ended: (?!the other player left or stopped responding\.)(.*)", err0 + err1)
    if statuses[0] != 0 or statuses[1] != 0 or ended:
        fail("statuses %d %d, ended %s" % (statuses[0], statuses[1], ended), *logs)
    episodes = [len(set(EPISODE.findall(e))) for e in (err0, err1)]
    aborts = [len(ABORT.findall(e)) for e in (err0, err1)]
    forced = len(re.findall(r"corvane: rb det-selftest rewind mismatch=", err0))
    corrected = sum(len(re.findall(r"corvane: rb wire rewind-request ", e)) for e in (err0, err1))
    if min(episodes) < 3 or not forced or not corrected:
        fail("episodes %s, %d forced rewinds, %d rewind requests" % (episodes, forced, corrected), err0, err1)
    # An abort storm: more than a fifth of the episodes aborted. Under this loss and jitter what
    # aborts is mostly the higher slot's own episode when both peers begin at once (it yields and
    # follows the other's); a follower refusing a fresh episode's load for lying behind its own
    # agreed tip made a quarter abort.
    if max(aborts) * 5 > max(episodes) + 8:
        fail("aborts %s for episodes %s" % (aborts, episodes), err0, err1)
    digs = [dict(LIVE_DIG.findall(e)) for e in (err0, err1)]
    last = min(max(map(int, d)) for d in digs)
    missing = [t for t in range(32, last + 1, 32) if str(t) not in digs[0] or str(t) not in digs[1]]
    if missing or last < MARKER + frames - 64:
        fail("digest lines through %d, missing at %s" % (last, missing[:20]), err0, err1)
    apart = [t for t in range(32, last + 1, 32) if digs[0][str(t)] != digs[1][str(t)]]
    if apart:
        fail("digests apart at ticks %s" % apart[:20], err0, err1)
    end = last
    pads = [applied_pads(e, end) for e in (err0, err1)]
    if pads[0] != pads[1]:
        t = next(t for t in range(end) if pads[0][0][t] != pads[1][0][t] or pads[0][1][t] != pads[1][1][t])
        fail("the peers settled on different pads from tick %d: %04x %04x and %04x %04x" % (
            t, pads[0][0][t], pads[0][1][t], pads[1][0][t], pads[1][1][t]))
    pressed = [[0xFFFF if t < DET_DELAY else s[t - DET_DELAY] for t in range(end)] for s in (s0, s1)]
    if pads[0] != pressed:
        t = next(t for t in range(end) if pads[0][0][t] != pressed[0][t] or pads[0][1][t] != pressed[1][t])
        fail("the settled pads leave the players' at tick %d: %04x %04x for %04x %04x" % (
            t, pads[0][0][t], pads[0][1][t], pressed[0][t], pressed[1][t]))
    lines = "\n".join("%x %x" % (a, b) for a, b in zip(*pads[0])) + "\n"
    r = subprocess.run([native], input=lines, capture_output=True, text=True, timeout=60)
    want = sums(r.stdout)
    got = [settled_sums(out0), settled_sums(out1)]
    if len(want) < frames // 60 - 2 or got[0][:len(want)] != want or got[1][:len(want)] != want:
        fail("checksums\n%s\n%s\nwant\n%s" % (got[0], got[1], want), *logs)
    print("rollback determinism, namespaces with 5 %% loss and 50 +/- 50 ms: episodes %d and %d (%d forced, %d "
          "rewind requests), aborts %d and %d, %d equal digest lines, %d ticks of equal pads, %d checksums equal "
          "to the host build's; %.1f s" % (episodes[0], episodes[1], forced, corrected, aborts[0], aborts[1],
                                          last // 32, end, len(want), took))


def diag_lines(work, slot):
    """The status lines of a peer's diagnostics file (PSX_NET_DIAG), read with json."""
    import json
    path = os.path.join(work, "run%d" % slot, "saves", "netplay", "net_diag.jsonl")
    with open(path) as f:
        rows = [json.loads(line) for line in f if line.strip()]
    return [r for r in rows if r.get("type") != "summary"]


def longest_still(rows):
    """The longest wall time (ms) over which the diagnostics lines show the sim tick standing still:
    admission held that long (the lines come twice a second, so to about 500 ms)."""
    longest, since = 0, None
    for prev, row in zip(rows, rows[1:]):
        if row["sim_tick"] == prev["sim_tick"]:
            since = prev["t_ms"] if since is None else since
            longest = max(longest, row["t_ms"] - since)
        else:
            since = None
    return longest


def rollback_bench_case(program, iso, work, frames, seconds):
    """The determinism match's network and settings without the pad trace, stopped after seconds:
    one line of figures per peer, presented frames per second (the tick the peer reached), episodes
    per minute, replayed ticks per second and the longest admission stall (from its diagnostics file)."""
    s0, s1 = scripts(frames)
    env = dict(DET_ENV)
    del env["PSX_RB_PAD_TRACE"]
    outs0, outs1, procs, took = lossy_lab(lambda prefixes, binds: logged_pair(
        program, iso, work, binds, (s0, s1), env, prefixes, DET_DELAY, seconds + 60, until=seconds))
    for slot, (out, err) in enumerate((outs0, outs1)):
        rows = diag_lines(work, slot)
        if not rows or "The match ended" in err:
            fail("slot %d: no diagnostics or the match ended" % slot, out, err)
        minutes = took / 60.0
        figures = {
            "presented_fps": rows[-1]["sim_tick"] / took,
            "episodes_per_min": len(set(EPISODE.findall(err))) / minutes,
            "replayed_ticks_per_s": len(re.findall(r"^corvane: rb finish_frame sim=", err, re.M)) / took,
            "longest_stall_ms": longest_still(rows),
            "aborts": len(ABORT.findall(err)),
            "seconds": took,
        }
        print("figures slot=%d %s" % (slot, " ".join("%s=%.2f" % kv for kv in figures.items())))


BOOT_HOLD_S = 3.0
BOOT_SENTENCE = ("corvane: The match ended: the players' consoles started differently (different BIOS image or boot "
                 "settings).")


def timed_lines(stream, into):
    """Reads stream to its end, keeping each line with the time it arrived."""
    for line in stream:
        into.append((time.time(), line))


def bootmismatch_case(program, iso, work, bind0, bind1, p0s, p1s):
    """Two rollback peers whose machines differ at tick 0 (one RAM byte poked into the guest's
    before its first digest): both hold the match, the guest program never runs a tick further,
    and the hold ends the match after 3 s with the boot-mismatch sentence on both peers."""
    import threading
    env = {"PSX_NET_MODE": "rollback"}
    procs, lines, readers = [], [[], []], []
    try:
        for slot, bind, dial, script in ((0, bind0, bind1, p0s), (1, bind1, bind0, p1s)):
            extra = dict(env, PSX_TEST_POKE_RAM="0:0x1c0000:0x5a") if slot == 1 else env
            with open(os.path.join(work, "out%d.log" % slot), "w") as out:
                p = peer(program, iso, work, slot, bind, dial, script, extra, logs=(out, subprocess.PIPE))
            procs.append(p)
            readers.append(threading.Thread(target=timed_lines, args=(p.stderr, lines[slot])))
            readers[-1].start()
        for p in procs:
            p.wait(timeout=120)
    finally:
        stop(procs)
        for r in readers:
            r.join()
    ends = [0.0, 0.0]
    pairs, held = [], 0
    for slot, p in enumerate(procs):
        err = "".join(l for _, l in lines[slot])
        out = open(os.path.join(work, "out%d.log" % slot), errors="replace").read()
        if p.returncode != 0 or BOOT_SENTENCE not in err:
            fail("slot %d: status %d without the boot-mismatch sentence" % (slot, p.returncode), out, err)
        if re.search(r"^netplay_pads \d+ ", out, re.M):
            fail("slot %d: the guest ran on through the boot hold" % slot, out)
        mm = [(t, l) for t, l in lines[slot] if "corvane: rb boot dig0 MISMATCH " in l]
        if len(mm) != 1:
            fail("slot %d: %d mismatch lines" % (slot, len(mm)), err)
        pairs.append(re.search(r"local=(\w+) peer=(\w+)", mm[0][1]).groups())
        last = lines[slot][-1][0]
        waited = last - mm[0][0]
        if "corvane: netplay boot digest mismatch held 3000 ms — ending the match\n" in err:
            held += 1
            if not BOOT_HOLD_S - 0.1 <= waited <= 20:
                fail("slot %d ended %.2f s after the mismatch" % (slot, waited), err)
        ends[slot] = waited
    if pairs[0] != pairs[1][::-1] or pairs[0][0] == pairs[0][1]:
        fail("mismatch digests %s" % pairs)
    if not held:
        fail("no peer ended through the hold")
    print("bootmismatch: both peers ended with the boot-mismatch sentence, %.2f s and %.2f s after the mismatch" %
          tuple(ends))


def match_setup(corvane, bios, exe, work):
    """The tree, the disc, both slots' scripts (words and files) and two loopback ports with their
    bind texts, for a match on loopback."""
    program, iso = make_tree(corvane, bios, exe, work, "pads.iso")
    s0, s1 = scripts()
    p0s, p1s = os.path.join(work, "slot0.pads"), os.path.join(work, "slot1.pads")
    write_script(p0s, s0)
    write_script(p1s, s1)
    a, b = free_port(), free_port()
    return program, iso, s0, s1, p0s, p1s, a, b, "127.0.0.1:%d" % a, "127.0.0.1:%d" % b


def main():
    corvane, bios, exe, native, work, case = sys.argv[1:7]
    program, iso, s0, s1, p0s, p1s, a, b, bind0, bind1 = match_setup(corvane, bios, exe, work)

    if case == "sync":
        sync_case(program, iso, work, bind0, bind1, p0s, p1s)
        return

    if case == "bootmismatch":
        bootmismatch_case(program, iso, work, bind0, bind1, p0s, p1s)
        return

    if case == "saveload":
        saveload_case(program, iso, work, bind0, bind1, p0s, p1s)
        return

    if case == "diag":
        diag_case(program, iso, work, bind0, bind1, p1s)
        return

    if case == "play":
        want = expected(native, s0, s1)
        if len(want) != FRAMES // 60:
            fail("the host build printed %d checksums" % len(want))
        t0 = time.time()
        p0 = peer(program, iso, work, 0, bind0, bind1, p0s)
        p1 = peer(program, iso, work, 1, bind1, bind0, p1s)
        out0, err0 = p0.communicate(timeout=240)
        out1, err1 = p1.communicate(timeout=60)
        took = time.time() - t0
        if sums(out0) != want or sums(out1) != want:
            fail("checksums differ:\n%s\n%s\nwant\n%s" % (sums(out0), sums(out1), want), out0, err0, out1, err1)
        if p0.returncode != 0 or p1.returncode != 0:
            fail("status %d and %d" % (p0.returncode, p1.returncode), out0, err0, out1, err1)
        frames = MARKER + DELAY + FRAMES
        print("both peers: %d equal checksums; about %.1f admitted frames/s over %.1f s" %
              (len(want), frames / took, took))
        return

    if case == "rollback":
        rollback_case(program, iso, work, bind0, bind1, native)
        return

    if case == "rollback_det":
        rollback_det_case(program, iso, work, native, int(sys.argv[7]))
        return

    if case == "rollback_bench":
        rollback_bench_case(program, iso, work, int(sys.argv[7]), float(sys.argv[8]))
        return

    if case == "rollback_netns":
        rollback_netns_case(program, iso, work, native, int(sys.argv[7]) if len(sys.argv) > 7 else 0)
        return

    if case == "netns":
        want = expected(native, s0, s1, NETNS_DELAY)

        def play(prefixes, binds):
            p0 = peer(program, iso, work, 0, binds[0], binds[1], p0s, prefix=prefixes[0], delay=NETNS_DELAY)
            p1 = peer(program, iso, work, 1, binds[1], binds[0], p1s, prefix=prefixes[1], delay=NETNS_DELAY)
            try:
                return p0, p1, p0.communicate(timeout=400), p1.communicate(timeout=60)
            finally:
                stop((p0, p1))

        t0 = time.time()
        p0, p1, (out0, err0), (out1, err1) = lossy_lab(play)
        took = time.time() - t0
        if sums(out0) != want or sums(out1) != want or p0.returncode != 0 or p1.returncode != 0:
            fail("statuses %d %d, checksums\n%s\n%s" % (p0.returncode, p1.returncode, sums(out0), sums(out1)),
                 out0, err0, out1, err1)
        frames = MARKER + NETNS_DELAY + FRAMES
        print("namespaces, 5 %% loss and 50 +/- 50 ms each way: %d equal checksums; about %.1f admitted "
              "frames/s over %.1f s" % (len(want), frames / took, took))
        return

    if case == "sigkill" or case == "sigstop":
        # A stopped peer is silent too: the silence limit is raised so the stall limit ends it.
        env = {"PSX_NET_ADMIT_STALL_MS": "2000"}
        if case == "sigstop":
            env["PSX_NET_LIVENESS_MS"] = "20000"
        p0 = peer(program, iso, work, 0, bind0, bind1, p0s, env)
        p1 = peer(program, iso, work, 1, bind1, bind0, p1s, env)
        wait_line(p1, r"^netplay_pads 120 ", 120)
        p1.send_signal(signal.SIGKILL if case == "sigkill" else signal.SIGSTOP)
        t = time.time()
        out0, err0 = p0.communicate(timeout=60)
        waited = time.time() - t
        if case == "sigstop":
            p1.send_signal(signal.SIGKILL)
        p1.communicate(timeout=30)
        sentence = ("The match ended: the other player left or stopped responding." if case == "sigkill" else
                    "The match ended: the players' games stopped running in step.")
        if p0.returncode != 0 or ("corvane: " + sentence) not in err0:
            fail("status %d without the sentence" % p0.returncode, out0, err0)
        if case == "sigstop" and "corvane: netplay admit stall timeout sim=" not in err0:
            fail("no admit-stall line", err0)
        if case == "sigstop" and not 1.5 <= waited <= 15:
            fail("ended after %.1f s" % waited, err0)
        print("%s: slot 0 ended after %.1f s with status 0" % (case, waited))
        return

    if case == "nopeer":
        t = time.time()
        p0 = peer(program, iso, work, 0, bind0, bind1, p0s)
        out0, err0 = p0.communicate(timeout=150)
        waited = time.time() - t
        if (p0.returncode != 0 or
                "corvane: The match ended: could not connect to the other player in time." not in err0 or
                "corvane: netplay link stall timeout sim=" not in err0 or not 89 <= waited <= 130):
            fail("status %d after %.1f s" % (p0.returncode, waited), out0, err0)
        print("no peer: link stall after %.1f s" % waited)
        return

    if case == "escape":
        p0 = None
        with Xvfb() as x:
            run_dir = os.path.join(work, "run0")
            os.makedirs(run_dir, exist_ok=True)
            p0 = subprocess.Popen([program, "--no-launcher", "--renderer", "software", "--disc", iso, "--netplay",
                                   "--net-slot", "0", "--net-bind", bind0, "--net-peer", bind1], cwd=run_dir, env=x.env,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                wait_line(p0, r"netplay waiting for peer START", 60)
                x.focus()
                x.press("Escape")
                out0, err0 = p0.communicate(timeout=60)
            finally:
                if p0.poll() is None:
                    p0.kill()
                    p0.wait()
        if p0.returncode != 0 or "The match ended" in err0 or "netplay_pads " in out0:
            fail("status %d" % p0.returncode, out0, err0)
        print("Escape in the wait: status 0")
        return

    if case == "bindbusy":
        holder = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        holder.bind(("0.0.0.0", a))
        p0 = peer(program, iso, work, 0, "0.0.0.0:%d" % a, bind1, p0s)
        out0, err0 = p0.communicate(timeout=60)
        holder.close()
        text = os.strerror(98)
        sentence = ("Netplay could not open UDP port %d on 0.0.0.0 (system error 98). Another program or the "
                    "operating system holds that port. Choose another port and start again." % a)
        line = "corvane: netplay start failed (-3) — %s [system: %s] (slot=0 bind=0.0.0.0:%d peer=%s)" % (
            sentence, text, a, bind1)
        if p0.returncode != 1 or line not in err0:
            fail("status %d; want the line\n%s" % (p0.returncode, line), out0, err0)
        print("port held: start failed with status 1 and the in-use sentence")
        return

    raise SystemExit("unknown case " + case)


if __name__ == "__main__":
    main()
