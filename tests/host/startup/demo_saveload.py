#!/usr/bin/env python3
"""A live save and load during a match between two corvane processes on the demo disc:

- each peer has a program folder of its own (the program linked in, the project BIOS, the
  launcher's files, a game.toml of two players naming the demo's program and an id, so that save
  states know the game);
- the host runs in a window on an Xvfb of this test's own, the guest headless; they play a
  delay-sync match over loopback from the command line;
- once the match runs, the host opens the save-state menu (F7), picks slot 3 with its digit and
  saves with S (XTest, python3-xlib): both peers write the slot at the same tick, the guest into
  its sandbox, and the two files are equal;
- later the host loads slot 3 the same way (F7, the digit, L): both peers apply the load and
  resume in step from a session primed again (its ticks count from 0): no divergence, and every
  digest line both write after the load is equal.

With MODE "rollback" after the paths the match runs in rollback mode (PSX_NET_MODE).

Usage: demo_saveload.py CORVANE BIOS_ROM DEMO_CUE DEMO_EXE WORK_DIR [MODE] (status 77: no Xvfb or
python3-xlib)"""
import os
import re
import shutil
import socket
import subprocess
import sys
import time

from netplay_play import Xvfb, fail, menu_save, sha, slot_files, stop, wait_file

SAVE_SLOT = 3
DIG_LINE = re.compile(r"^corvane: rb live dig local sim=(\d+) (.*)$", re.M)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def program_folder(root, corvane, bios, exe):
    """root/bin with the program and its files, root/work the working folder."""
    os.makedirs(os.path.join(root, "bin", "bios"))
    os.makedirs(os.path.join(root, "work"))
    os.link(corvane, os.path.join(root, "bin", "corvane"))
    shutil.copy(bios, os.path.join(root, "bin", "bios", "OpenBIOS.BIN"))
    os.symlink(os.path.join(os.path.dirname(os.path.abspath(corvane)), "assets"), os.path.join(root, "bin", "assets"))
    with open(exe, "rb") as f:
        head = f.read(0x20)
    load, size = int.from_bytes(head[0x18:0x1C], "little"), int.from_bytes(head[0x1C:0x20], "little")
    with open(os.path.join(root, "bin", "game.toml"), "w") as f:
        f.write('[game]\nname = "Demo"\nid = "SCUS-99999"\nexe = "DEMO.EXE"\nload_address = "0x%08X"\n'
                'text_size = "0x%X"\nplayers = 2\n\n[recompiler]\nseeds = "s"\n' % (load, size))
    return os.path.join(root, "bin", "corvane")


def tails(*paths):
    """The logs' texts, for fail()."""
    return [open(path, errors="replace").read() for path in paths]


def digest_lines(text):
    return {int(m.group(1)): m.group(2) for m in DIG_LINE.finditer(text)}


def main():
    if len(sys.argv) not in (6, 7):
        print(__doc__)
        sys.exit(2)
    corvane, bios, cue, exe, work = (os.path.abspath(a) for a in sys.argv[1:6])
    mode = sys.argv[6] if len(sys.argv) == 7 else "delay"
    if not shutil.which("Xvfb"):
        print("SKIP: no Xvfb")
        sys.exit(77)
    try:
        import Xlib  # noqa: F401
    except ImportError:
        print("SKIP: no python3-xlib")
        sys.exit(77)
    shutil.rmtree(work, ignore_errors=True)
    binds = ["127.0.0.1:%d" % free_port(), "127.0.0.1:%d" % free_port()]
    roots = [os.path.join(work, "host"), os.path.join(work, "guest")]
    cards = [os.path.join(root, "cards") for root in roots]
    logs = {}
    for slot, root in enumerate(roots):
        for stream in ("out", "err"):
            logs[slot, stream] = os.path.join(work, "%s%d.log" % (stream, slot))
    key = str(SAVE_SLOT + 1)
    procs = []
    with Xvfb() as x:
        try:
            for slot, root in enumerate(roots):
                program = program_folder(root, corvane, bios, exe)
                os.makedirs(cards[slot])
                argv = [program] + (["--no-launcher", "--renderer", "software"] if slot == 0 else ["--headless"])
                argv += ["--disc", cue, "--netplay", "--net-slot", str(slot), "--net-bind", binds[slot],
                         "--net-peer", binds[1 - slot], "--memcard-dir", cards[slot]]
                with open(logs[slot, "out"], "w") as out, open(logs[slot, "err"], "w") as err:
                    env = dict(x.env, PSX_NET_MODE=mode) if mode == "rollback" else x.env
                    procs.append(subprocess.Popen(argv, cwd=os.path.join(root, "work"), env=env, stdout=out,
                                                  stderr=err))
            # The match runs: both peers wrote a digest line of the same tick.
            wait_file(logs[1, "err"], r"^corvane: rb live dig local sim=(2\d\d|[3-9]\d\d|\d{4,}) ", 120, procs)
            x.focus()
            saved = menu_save(x, logs, SAVE_SLOT, 1.0, procs)
            # Some seconds of play after the save, then the load.
            time.sleep(4)
            for k in ("F7", key, "l"):
                x.press(k)
            wait_file(logs[0, "out"], r"netplay load slot=%d — mutual ready" % SAVE_SLOT, 60, procs)
            wait_file(logs[1, "out"], r"netplay load slot=%d — (mutual ready|ready acked)" % SAVE_SLOT, 60, procs)
            # Play on until both wrote a good number of digest lines after the load.
            end = time.monotonic() + 90
            common = []
            while time.monotonic() < end:
                after = []
                for slot in (0, 1):
                    with open(logs[slot, "err"], errors="replace") as f:
                        err = f.read()
                    at = err.rfind("savestate: load_timing")
                    after.append(digest_lines(err[at:]) if at >= 0 else {})
                common = sorted(set(after[0]) & set(after[1]))
                if len(common) >= 12 or any(p.poll() is not None for p in procs):
                    break
                time.sleep(0.5)
            alive = [p.poll() is None for p in procs]
        finally:
            stop(procs)
    text = {k: open(v, errors="replace").read() for k, v in logs.items()}
    if not all(alive):
        fail("a peer ended during the match (host %s, guest %s)" % (procs[0].returncode, procs[1].returncode),
             *tails(logs[0, "out"], logs[0, "err"], logs[1, "out"], logs[1, "err"]))

    # Both peers wrote slot 3 at the same tick: equal files, the guest's in its sandbox only.
    m = re.search(r"corvane: netplay guest sandbox -> (\S+)", text[1, "out"])
    if not m:
        fail("no sandbox line", *tails(logs[1, "out"]))
    sandbox = os.path.join(roots[1], "work", m.group(1))
    host_files, guest_files = slot_files(cards[0], SAVE_SLOT), slot_files(sandbox, SAVE_SLOT)
    if len(host_files) != 1 or len(guest_files) != 1:
        fail("slot files: host %s, guest %s" % (host_files, guest_files))
    if sha(host_files[0]) != sha(guest_files[0]):
        fail("the peers' slot %d files differ" % SAVE_SLOT)
    if slot_files(cards[1], SAVE_SLOT, skip=sandbox):
        fail("the guest wrote its own save folder")

    # Both applied the load and went on in step.
    after = []
    for slot in (0, 1):
        err = text[slot, "err"]
        if "FIRST CORE DIVERGE" in err:
            fail("slot %d diverged" % slot, *tails(logs[slot, "err"]))
        at = err.rfind("savestate: load_timing")
        if at < 0:
            fail("slot %d never applied the load" % slot, *tails(logs[slot, "out"], logs[slot, "err"]))
        after.append(digest_lines(err[at:]))
    common = sorted(set(after[0]) & set(after[1]))
    differ = [t for t in common if after[0][t] != after[1][t]]
    if len(common) < 10 or differ:
        fail("after the load: %d ticks with both peers' digests, %d of them differ (first %s)" % (
            len(common), len(differ), differ[:1]), *tails(logs[0, "err"], logs[1, "err"]))
    print("demo saveload (%s): slot %d equal on both peers (%s); after the load %d digest lines equal (ticks %d..%d)" % (
        mode, SAVE_SLOT, saved.group(1), len(common), common[0], common[-1]))


if __name__ == "__main__":
    main()
