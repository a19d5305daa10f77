#!/usr/bin/env python3
"""A debug client of ours against psx-run --save-dir --debug-port running debug_machine.exe,
which spins on a register-only loop until a client sets its flag, so RAM (the kernel's too)
holds still but for what the client writes: a pattern stored with write_ram, saved to a slot with `savestate`;
the slot file read by the independent snapshot reader holds the RAM read_ram gave; the
pattern overwritten and the slot loaded: read_ram gives the saved bytes again. The refusals:
a slot past the last, a slot that is not a number, a load of an empty slot (accepted, then
failed by the save-state system with RAM untouched), and a run without --save-dir.
usage: debug_savestate_check.py PSX_RUN PROGRAM.exe OUT_DIR"""
import glob
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "snapshot"))
from debug_wire import check, finish, free_port, quit_and_wait, request  # noqa: E402
from snapshot_reader import load  # noqa: E402

RAM = 2 << 20
PATTERN_AT = 0x80100000  # free RAM between the program and its stack
SLOT = 3
REFUSED = "savestate request refused (LLE run cannot load states; check slot / configuration / netplay host)"


class Client:
    def __init__(self, port):
        self.port = port
        self.rid = 0

    def __call__(self, cmd, **keys):
        self.rid += 1
        return request(self.port, dict(keys, cmd=cmd, id=self.rid))

    def ram(self, addr=0x80000000, n=RAM):
        r = self("read_ram", addr="0x%08X" % addr, len=n)
        return bytes.fromhex(r.get("hex", ""))

    def store(self, addr, data):
        for i, b in enumerate(data):
            self("write_ram", addr="0x%08X" % (addr + i), val="0x%02X" % b)

    def finished(self, before, timeout=30.0):
        """The save-state status once its generation passes before (None when it never does)."""
        end = time.time() + timeout
        while time.time() < end:
            st = self("savestate_status")
            if st.get("generation", before) > before and st.get("pending") == 0:
                return st
            time.sleep(0.05)
        check(False, "the save-state request never finished")
        return None


def start(psx_run, program, out_dir, save_dir):
    port = free_port()
    args = [psx_run, "--max-cycles", "60000000000", "--debug-port", str(port)]
    if save_dir:
        args += ["--save-dir", save_dir]
    proc = subprocess.Popen(args + [program], cwd=out_dir, stdout=subprocess.PIPE,
                            stderr=open(os.path.join(out_dir, "stderr.txt"), "wb"), bufsize=0)
    while True:
        line = proc.stdout.readline()
        if not line:
            check(False, "no listening line")
            proc.kill()
            return None, None
        if line.startswith(b"corvane: debug server LISTENING"):
            return proc, Client(port)


def saved_and_loaded(c, save_dir):
    """Save, check the slot file against RAM, spoil the pattern, load, check RAM again."""
    pattern = bytes((i * 37 + 11) & 0xFF for i in range(64))
    off = PATTERN_AT - 0x80000000

    # A load of an empty slot: accepted, then failed, RAM as it was.
    gen = c("savestate_status")["generation"]
    before = c.ram()
    r = c("savestate", slot=SLOT, op="load")
    check(r == {"id": c.rid, "ok": True, "op": "load", "slot": SLOT}, "load of an empty slot accepted: %r" % r)
    st = c.finished(gen)
    if st:
        check((st["last_ok"], st["last_op"], st["last_slot"]) == (0, "load", SLOT), "empty slot status %r" % st)
        gen = st["generation"]
    check(c.ram() == before, "a failed load changed RAM")
    check(not glob.glob(os.path.join(save_dir, "**", "*.pst"), recursive=True), "a failed load wrote a slot")

    c.store(PATTERN_AT, pattern)
    at_save = c.ram()
    check(at_save[off:off + 64] == pattern, "write_ram did not store the pattern")
    r = c("savestate", slot=SLOT, op="save")
    check(r == {"id": c.rid, "ok": True, "op": "save", "slot": SLOT}, "save reply %r" % r)
    st = c.finished(gen)
    if not st:
        return
    check((st["last_ok"], st["last_op"], st["last_slot"]) == (1, "save", SLOT), "save status %r" % st)
    gen = st["generation"]
    files = glob.glob(os.path.join(save_dir, "openbios", "state_*_slot%02d.pst" % SLOT))
    check(len(files) == 1, "slot files %r" % files)
    if len(files) != 1:
        return
    snap = load(files[0])
    check(snap.end == len(snap.data), "the slot file does not end with its last section")
    saved = snap.payload(2)
    check(len(saved) == RAM, "RAM section of %d bytes" % len(saved))
    check(saved[off:off + 64] == pattern, "the slot's RAM lacks the pattern")
    diff = [i for i in range(RAM) if saved[i] != at_save[i]]
    check(not diff, "the slot's RAM differs from read_ram at %d bytes, first 0x%X" % (len(diff), diff[0] if diff else 0))

    c.store(PATTERN_AT, bytes(b ^ 0xFF for b in pattern))
    check(c.ram(PATTERN_AT, 64) == bytes(b ^ 0xFF for b in pattern), "the pattern was not overwritten")
    r = c("savestate", slot=SLOT, op="load")
    check(r == {"id": c.rid, "ok": True, "op": "load", "slot": SLOT}, "load reply %r" % r)
    st = c.finished(gen)
    if st:
        check((st["last_ok"], st["last_op"], st["last_slot"]) == (1, "load", SLOT), "load status %r" % st)
    after = c.ram()
    check(after[off:off + 64] == pattern, "the load did not bring the pattern back")
    diff = [i for i in range(RAM) if after[i] != saved[i]]
    check(not diff, "RAM after the load differs from the save at %d bytes, first 0x%X" % (len(diff),
                                                                                        diff[0] if diff else 0))


def main():
    psx_run, program, out_dir = sys.argv[1:4]
    subprocess.run(["rm", "-rf", out_dir])
    os.makedirs(out_dir)
    save_dir = os.path.join(out_dir, "saves")
    proc, c = start(psx_run, program, out_dir, save_dir)
    if proc:
        for keys, error in (({"slot": 12, "op": "save"}, REFUSED), ({"slot": 12, "op": "load"}, REFUSED),
                            ({"slot": "three", "op": "save"}, "missing slot")):
            r = c("savestate", **keys)
            check(r == {"id": c.rid, "ok": False, "error": error}, "%r: %r" % (keys, r))
        saved_and_loaded(c, save_dir)
        quit_and_wait(port=c.port, proc=proc, rid=99)
    # Without a save folder the save-state system is not configured: both ops refused.
    proc, c = start(psx_run, program, out_dir, None)
    if proc:
        for op in ("save", "load"):
            r = c("savestate", slot=0, op=op)
            check(r == {"id": c.rid, "ok": False, "error": REFUSED}, "unconfigured %s: %r" % (op, r))
        quit_and_wait(port=c.port, proc=proc, rid=99)
    finish()


if __name__ == "__main__":
    main()
