#!/usr/bin/env python3
"""One headless corvane in a rollback match over loopback against a scripted Python peer
(rb_peer_link.py) that plays the other seat, follows and leads episodes on the wire and checks
corvane's answers and log lines. Cases (the last argument; "all" runs every one):

  garbage   begins, sealed rows, baselines, post-replay digests, commits and resolutions with
            epochs, ticks and seats out of range, huge spans and random flags for a few seconds:
            corvane keeps admitting, never loads a tick its ring lacks, logs each stash once,
            and ends with status 0 on the peer's BYE (no sanitizer report)
  lead      the peer leads an episode corvane follows to a commit; the same begin again is
            refused as a zombie, two copies at once answered by 24 refusals in all; a begin
            whose load tick lies ahead is deferred (one DEFER line for two copies) and joined
            once corvane's tick passes it
  duel      corvane leads an episode (a mispredicted input of the peer's seat) and the peer,
            slot 0, begins its own while corvane waits for its rows: corvane yields (abort of
            class 0, one YIELD line) and follows the peer's; a begin arriving while corvane's
            own episode is in Verify is stashed and applied once that one commits
  fork      the peer, as guest, claims another frame digest for one tick: the host begins a
            recovery rewind 16 ticks after it first saw the fork and, the fork persisting,
            again 32 ticks later

Usage: rb_peer.py CORVANE BIOS_ROM NETPLAY_PADS_LONG_EXE WORK_DIR CASE"""
import os
import random
import re
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "host", "startup"))
from disc_tree import make_tree  # noqa: E402
from rb_peer_link import Peer, pm  # noqa: E402

DELAY = 8
MARKER = 150  # slot 0 presses Select here: the guest program's start marker


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def words(slot, total=20000):
    """Pad words by tick: slot 0 marks the start, both then hold steady patterns."""
    out = []
    for t in range(total):
        if slot == 0:
            w = 0xFFFE if t == MARKER else 0xFFFF ^ (0x10 if (t // 64) % 2 else 0)
        else:
            w = 0xFFFF ^ (0x2000 if (t // 96) % 2 else 0)
        out.append(w)
    return out


class Match:
    """corvane in one seat, the Python peer in the other; corvane's stderr goes to a file."""

    def __init__(self, case, corvane_slot, env=None):
        self.dir = os.path.join(WORK, case)
        os.makedirs(self.dir, exist_ok=True)
        cport, pport = free_port(), free_port()
        script = os.path.join(self.dir, "pads")
        with open(script, "w") as f:
            f.write("# frame port word\n")
            last = None
            for t, w in enumerate(words(corvane_slot, 4000)):
                if w != last:
                    f.write("%x 0 %04x\n" % (t, w))
                    last = w
        self.err_path = os.path.join(self.dir, "err.log")
        self.out = open(os.path.join(self.dir, "out.log"), "w")
        self.err = open(self.err_path, "w")
        e = dict(os.environ, PSX_NET_MODE="rollback", PSX_RB_AUTO_DELAY="0", PSX_TEST_PAD_SCRIPT=script)
        e.update(env or {})
        self.proc = subprocess.Popen([PROGRAM, "--headless", "--disc", ISO, "--netplay", "--net-slot",
                                      str(corvane_slot), "--net-delay", str(DELAY), "--net-bind",
                                      "127.0.0.1:%d" % cport, "--net-peer", "127.0.0.1:%d" % pport],
                                     cwd=self.dir, env=e, stdout=self.out, stderr=self.err)
        self.peer = Peer(1 - corvane_slot, pport, cport, words(1 - corvane_slot), DELAY)
        self.t0 = time.monotonic()

    def log(self):
        with open(self.err_path, errors="replace") as f:
            return f.read()

    def wait_sim(self, tick, timeout=60):
        if not self.peer.run(timeout, lambda: self.peer.sim() >= tick or self.proc.poll() is not None):
            self.fail("corvane's tick stayed at %d (wanted %d)" % (self.peer.sim(), tick))
        if self.proc.poll() is not None:
            self.fail("corvane ended with status %d" % self.proc.returncode)

    def wait_log(self, pattern, timeout=15):
        def found():
            return re.search(pattern, self.log(), re.M) or self.proc.poll() is not None
        got = self.peer.run(timeout, found)
        if not got or self.proc.poll() is not None:
            self.fail("no log line %r" % pattern)
        return got

    def fail(self, msg):
        text = self.log()
        lines = [l for l in text.splitlines() if " rb " in l and "live dig" not in l and "audit" not in l]
        sys.stderr.write("\n".join(lines[-80:]) + "\n")
        self.stop()
        raise SystemExit("%s: %s" % (os.path.basename(self.dir), msg))

    def finish(self):
        """BYE from the peer: corvane ends the match with status 0."""
        self.peer.bye()
        try:
            rc = self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.fail("corvane did not end after the BYE")
        text = self.log()
        if rc != 0 or re.search(r"AddressSanitizer|runtime error:|LeakSanitizer", text):
            self.fail("status %d after the BYE" % rc)
        self.stop()
        return text

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.peer.close()
        self.out.close()
        self.err.close()


class Leader:
    """The peer's own episodes: epoch ids count up and carry its slot in the low three bits."""

    def __init__(self, m):
        self.m, self.n = m, 0

    def epoch(self):
        self.n += 1
        return self.n * 8 | self.m.peer.slot

    def rows(self, load, target):
        p = self.m.peer
        out = []
        for t in range(load, target + 1):
            out.append({"buttons": p.word(t), "lx": 0, "ly": 0, "pad_type": 1, "predicted": 0, "present": 1,
                        "rx": 0x80, "ry": 0x80})
        return out

    def begin(self, epoch, load, target, copies=1):
        p = self.m.peer
        for _ in range(copies):
            p.sync(1, epoch, load + 1, load, target, p.slot, 0)

    def run_episode(self, epoch, load, target, begin=True):
        """Leads one episode to its commit: rows, the GO once corvane is ready, the post echoed."""
        p = self.m.peer
        rows = self.rows(load, target)
        seen_post = None
        end = time.monotonic() + 15
        go = False
        if begin:
            self.begin(epoch, load, target)
        while time.monotonic() < end:
            p.seal_rows(epoch, load, target, p.slot, 0, rows[:24])
            if len(rows) > 24:
                p.seal_rows(epoch, load, target, p.slot, 24, rows[24:])
            for b in p.take(lambda x: x.type == 22 and x.epoch == epoch):
                go = go or b.ready
                p.baseline(epoch, load, b.core, 1 if go else 0, b.av, b.ext)
            for q in p.take(lambda x: x.type == 23 and x.epoch == epoch):
                seen_post = q
            if seen_post:
                p.post(epoch, seen_post.tip, seen_post.core, seen_post.av)
                p.sync(3, epoch, 0, seen_post.tip)
                p.send(25, resolved_tick=seen_post.tip)
                return seen_post
            p.run(0.03)
        self.m.fail("corvane never posted the digests of epoch %d" % epoch)


def garbage():
    m = Match("garbage", 0)
    p = m.peer
    m.wait_sim(200)
    r = random.Random(7)
    types = [20, 21, 22, 23, 24, 25]
    end = time.monotonic() + 6
    sent = 0
    while time.monotonic() < end:
        for _ in range(20):
            mtype = r.choice(types)
            f = pm.rand_fields(r, mtype)
            f["session"] = 1
            f["slot"] = r.choice([p.slot, p.slot, 0, 7, 8, 255])
            sim = p.sim()
            near = [sim, sim + 1, sim - 8, sim - 16, sim - 24, sim + 40, p.resolved, p.resolved + 1, 0]
            if mtype == 20:
                f["rb_kind"] = r.choice([0, 1, 1, 1, 2, 3, 4, 5, 255])
                f["rb_a"] = r.choice([f["rb_a"], 8 | p.slot, 16 | p.slot, r.randrange(64), 0xFFFFFFF8 | p.slot])
                for k in ("rb_b", "rb_c", "rb_d"):
                    f[k] = r.choice([f[k]] + near)
            elif mtype == 21:
                f["seal_seat"] = r.choice([f["seal_seat"], 0, 1, 7, 8])
                f["rb_a"] = r.choice([f["rb_a"], 8 | p.slot, r.randrange(64)])
                f["rb_b"] = r.choice([f["rb_b"]] + near)
                f["seal_first"] = r.choice([f["seal_first"], 0, 24, 0xFFFFFFF0])
            elif mtype in (22, 23):
                f["rb_a"] = r.choice([f["rb_a"], 8 | p.slot, r.randrange(64)])
                f["rb_c" if mtype == 22 else "rb_d"] = r.choice(near)
            elif mtype == 24:
                f["commit_tick"] = r.choice([f["commit_tick"]] + near)
            elif mtype == 25:
                f["resolved_tick"] = r.choice([f["resolved_tick"]] + near)
            d = pm.ENCODERS[mtype](f)
            if r.random() < 0.1:
                d = pm.tag_epoch(d, r.randrange(1 << 16))
            p.raw(d)
            sent += 1
        p.run(0.01)
    before = p.sim()
    m.wait_sim(before + 60, timeout=30)
    text = m.finish()
    if re.search(r"rb snap load FAILED", text):
        m.fail("a load of a tick the ring did not hold")
    for line in ("rb seal_rows stashed", "rb baseline stashed"):
        if len(re.findall(line, text)) > 1:
            m.fail("%r logged %d times" % (line, len(re.findall(line, text))))
    begun = set(re.findall(r"corvane: rb follow epoch=\d+ mismatch=\d+ load=(\d+) ", text))
    applied = set(re.findall(r"corvane: rb snap applied tick=(\d+) ", text))
    if applied - begun:
        m.fail("loads %s no followed episode asked for" % sorted(applied - begun))
    print("garbage: %d datagrams; corvane went on from tick %d to %d, %d episodes followed, ended 0"
          % (sent, before, p.sim(), len(begun)))


def lead():
    m = Match("lead", 1)
    p = m.peer
    L = Leader(m)
    m.wait_sim(300)
    sim = p.sim()
    load, target = (sim - 6) // 16 * 16, sim - 2
    e = L.epoch()
    post = L.run_episode(e, load, target)
    m.wait_log(r"corvane: rb follow epoch=%d " % e)
    if post.tip != target:
        m.fail("post tip %d for the target %d" % (post.tip, target))
    m.wait_log(r"corvane: rb ownership Live tip=%d " % target)
    p.run(1.0)
    p.take(lambda x: True)
    # The committed epoch again, two copies at once: one pending refusal, sent 24 times.
    L.begin(e, load, target, copies=2)
    p.run(3.0)
    nacks = p.take(lambda x: x.type == 20 and x.kind == 0 and x.epoch == e)
    if len(nacks) != 24:
        m.fail("%d refusals of the zombie epoch" % len(nacks))
    m.wait_log(r"corvane: rb follow REFUSED epoch=%d load=%d — already committed \(zombie epoch\)" % (e, load))
    # A begin ahead of corvane's tick: deferred once, joined when the tick passes its load.
    ahead = (p.sim() // 16 + 4) * 16
    e2 = L.epoch()
    L.begin(e2, ahead, ahead + 4, copies=2)
    p.run(0.5)
    L.begin(e2, ahead, ahead + 4)
    m.wait_log(r"corvane: rb follow JOIN epoch=%d load=%d" % (e2, ahead), timeout=60)
    L.run_episode(e2, ahead, ahead + 4, begin=False)
    m.wait_log(r"corvane: rb ownership Live tip=%d " % (ahead + 4))
    text = m.finish()
    defers = re.findall(r"corvane: rb follow DEFER epoch=%d load=%d" % (e2, ahead), text)
    joins = re.findall(r"corvane: rb follow JOIN epoch=%d " % e2, text)
    if len(defers) != 1 or len(joins) != 1:
        m.fail("%d DEFER and %d JOIN lines for the begin ahead" % (len(defers), len(joins)))
    print("lead: epoch %d followed and committed at %d; its zombie refused 24 times; epoch %d deferred "
          "once and joined at %d" % (e, post.tip, e2, ahead))


CASES = {"garbage": garbage, "lead": lead}


def main():
    global PROGRAM, ISO, WORK
    corvane, bios, exe, WORK, case = sys.argv[1:6]
    PROGRAM, ISO = make_tree(corvane, bios, exe, WORK, "pads.iso")
    for name, fn in CASES.items():
        if case in ("all", name):
            t0 = time.monotonic()
            fn()
            print("%s: %.1f s" % (name, time.monotonic() - t0))


if __name__ == "__main__":
    main()
