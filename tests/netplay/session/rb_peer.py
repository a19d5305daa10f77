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
            once corvane's tick passes it; a frame digest the peer disputes is reported by
            corvane, the guest, and never rewound
  duel      corvane follows an episode whose epoch names slot 1 as its leader; while it awaits
            baselines the peer (slot 0) begins its own: corvane yields (an abort without a
            cooldown) and follows the lower slot's to its commit, ignoring that begin's repeat
            and stashing a newer one of the same leader until then; a begin from slot 0 reaching it
            while such an episode is in Verify is stashed and applied once that one commits;
            an episode owed rows past the peer's inputs waits while those inputs keep coming
            (6 s) and times out about 4 s after they stop
  fork      the peer, as guest, claims another frame digest for tick 500 from sim 520 on: the
            host begins a recovery rewind at sim 536 (the peer's simultaneous begin from slot 1
            dropped), the replay aborts at the disputed tick with a fork cap below it, and no
            next attempt comes within 256 ticks of the first
  recon     the peer holds its inputs back from 2 ticks before one where its button is let go:
            corvane plays the held button past it, and the real release, arriving once the
            digests of that tick agree, is promoted into the history without a rewind
  kf        with media key frames on, the peer (slot 0, the host) leads an episode asking for a
            media key frame (flag bit 2): corvane follows it as a key frame episode, answers the
            peer's kind-3 probe with a miss, and refuses the key frame the peer then sends (bytes
            no snapshot of this machine's would hold): the episode aborts
  stash     before the peer begins an episode it sends nine row messages (the ninth, the
            episode's whole span, overwriting the eighth, a few of its rows) and a baseline from
            slot 5, outside the peer mask: the begin alone completes the rows from the stash,
            and the baseline, counted for the sole peer seat, fails the digest comparison
  light     a light-tip episode the peer leads gets one first baseline copy (retransmissions 8)
            and is replayed without the peer's ready flag; a plain one gets 8 and waits for it;
            both acknowledge the peer's baseline in ready bursts of 8
  ready_gate corvane leads (its self-test rewind); the peer withholds its ready flag for 2 s and
            no baseline of corvane's carries the ready flag until the peer's does; in Verify a
            repeat of the peer's ready baseline is answered with the ready flag again
  budget300, budget900, budget2000
            the peer holds back its POST of one episode by the round trip (its inputs held
            still), then never sends the ready flag of the next: corvane gives up after the
            budget that round trip allows (4, 9 and 12 s; 1,950 ms stands for 2,000, a wait
            above 2 s not being a round trip sample)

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
FORK_CAP_SPACING = 256  # recovery attempts' spacing under the fork cap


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

    def wait_sim(self, tick, timeout=150):
        if not self.peer.run(timeout, lambda: self.peer.sim() >= tick or self.proc.poll() is not None):
            self.fail("corvane's tick stayed at %d (wanted %d)" % (self.peer.sim(), tick))
        if self.proc.poll() is not None:
            self.fail("corvane ended with status %d" % self.proc.returncode)

    def wait_log(self, pattern, timeout=30):
        def found():
            return re.search(pattern, self.log(), re.M) or self.proc.poll() is not None
        got = self.peer.run(timeout, found)
        if not got or self.proc.poll() is not None:
            self.fail("no log line %r" % pattern)
        return got

    def open_followed(self, verb="follow"):
        """(epoch, load, target) of the last episode corvane followed (or, with verb "begin", led)
        when it neither committed nor aborted since, else None."""
        text = self.log()
        starts = list(re.finditer(r"corvane: rb %s epoch=(\d+) mismatch=\d+ load=(\d+) target=(\d+) " % verb, text))
        if not starts:
            return None
        f = starts[-1]
        after = text[f.end():]
        if re.search(r"corvane: rb (ownership (?:Live|final|chain) tip|episode commit through|episode ABORT)", after):
            return None
        return tuple(int(x) for x in f.groups())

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

    def epoch(self, leader=None):
        """The next epoch id; leader names another slot in its low bits (as if relayed)."""
        self.n += 1
        return self.n * 8 | (self.m.peer.slot if leader is None else leader)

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

    def run_episode(self, epoch, load, target, begin=True, must=True, hold_post=None):
        """Leads one episode (its begin unless begin is false) to its commit."""
        if begin:
            self.begin(epoch, load, target)
        return drive_episode(self.m, epoch, load, target, True, hold_post, must)


def follow(m, begin, hold_post=None, must=True):
    """Follows corvane's begin as the peer seat to its commit."""
    return drive_episode(m, begin.epoch, begin.load, begin.target, False, hold_post, must)


def drive_episode(m, epoch, load, target, lead, hold_post=None, must=True):
    """One episode from this seat's side: its sealed rows, a baseline echoing corvane's digests
    (a leader's ready flag only once corvane is ready, a follower's at once), then corvane's post
    digests echoed with a commit. hold_post(post) runs once before the echo, while corvane waits
    in Verify. Without must, an episode corvane aborts ends the wait (None)."""
    p = m.peer
    rows = Leader(m).rows(load, target)
    ready = not lead
    end = time.monotonic() + 30
    while time.monotonic() < end:
        p.seal_rows(epoch, load, target, p.slot, 0, rows[:24])
        if len(rows) > 24:
            p.seal_rows(epoch, load, target, p.slot, 24, rows[24:])
        for b in p.take(lambda x: x.type == 22 and x.epoch == epoch):
            ready = ready or b.ready
            p.baseline(epoch, load, b.core, 1 if ready else 0, b.av, b.ext)
        posts = p.take(lambda x: x.type == 23 and x.epoch == epoch)
        if posts:
            q = posts[-1]
            if hold_post:
                hold_post(q)
            p.post(epoch, q.tip, q.core, q.av)
            p.sync(3, epoch, 0, q.tip)
            p.send(25, resolved_tick=q.tip)
            return q
        p.run(0.03)
        if not must and epoch in p.aborts:
            return None
    if must:
        m.fail("corvane never posted the digests of epoch %d" % epoch)
    return None


def committed(tip):
    """The line of a followed episode committed at its tip: straight to live play, the chain's
    final span or its next span (inputs confirmed well past the tip), or after holding at the tip
    (the peer's RESOLVED or commit can come before its POST)."""
    return r"corvane: rb (?:ownership (?:Live|final|chain) tip=%d |episode commit through=%d \(tip-hold\))" % (
        tip, tip)


def live_span(m):
    """A load tick on the snapshot interval and a target just behind corvane's tick."""
    sim = m.peer.sim()
    return (sim - 6) // 16 * 16, sim - 2


def duel():
    # corvane, slot 1, follows episodes whose epochs name slot 1 as their leader (as a third
    # seat's would); the peer, slot 0, then begins its own over them.
    m = Match("duel", 1)
    p = m.peer
    L = Leader(m)
    m.wait_sim(260)
    # Awaiting baselines (phase 2): corvane yields to the lower slot and follows it.
    load, target = live_span(m)
    first = L.epoch(leader=1)
    L.begin(first, load, target)
    p.seal_rows(first, load, target, p.slot, 0, L.rows(load, target))
    if not p.run(10, lambda: p.take(lambda x: x.type == 22 and x.epoch == first)):
        m.fail("no baseline of epoch %d" % first)
    mine = L.epoch()
    L.begin(mine, load, target)
    m.wait_log(r"corvane: rb tie-break YIELD our epoch=%d to peer epoch=%d \(slot 0 beats 1; post-snap\)"
               % (first, mine))
    # The yield is an abort without a cooldown (class 0), announced without a realign tick.
    m.wait_log(r"corvane: rb episode ABORT — tie-break yield \(dual initiation\)\n"
               r"corvane: rb rewind cooldown cleared \(tie-break yield\)")
    if not p.run(5, lambda: p.aborts.get(first) == (0, 0)):
        m.fail("the yield of epoch %d was announced as %s" % (first, p.aborts.get(first)))
    # Busy with the lower slot's episode: its begin again is ignored, a newer one of the same
    # leader is stashed (no tie-break between one leader's epochs) and applied after the commit.
    extra = L.epoch()
    L.begin(mine, load, target)
    L.begin(extra, load, target)
    m.wait_log(r"corvane: rb BEGIN stashed epoch=%d " % extra)
    L.run_episode(mine, load, target, begin=False)
    m.wait_log(committed(target))
    m.wait_log(r"corvane: rb BEGIN unstash epoch=%d " % extra)
    if not m.wait_log(r"corvane: rb follow (REFUSED )?epoch=%d " % extra).group(1):
        L.run_episode(extra, load, target, begin=False, must=False)
    # In Verify (phase 4): the lower slot's begin is stashed until the running episode commits.
    m.wait_sim(target + 40)
    load2, target2 = live_span(m)
    second, late = L.epoch(leader=1), L.epoch()

    def begin_in_verify(post):
        L.begin(late, post.tip, post.tip + 2)
        m.wait_log(r"corvane: rb BEGIN stashed epoch=%d load=%d " % (late, post.tip))
    L.run_episode(second, load2, target2, hold_post=begin_in_verify)
    m.wait_log(r"corvane: rb BEGIN unstash epoch=%d " % late)
    answer = m.wait_log(r"corvane: rb follow (REFUSED )?epoch=%d " % late)
    if not answer.group(1):
        L.run_episode(late, target2, target2 + 2, begin=False, must=False)
    # Rows owed past this seat's inputs: the seal wait lasts while its inputs keep coming and
    # times out 4 s after they stop.
    m.wait_sim(p.sim() + 30)
    cap = p.remote_tip
    p.cap = cap
    if not p.run(5, lambda: re.search(r"rbe: invent sim=%d " % (cap + 2), m.log())):
        m.fail("corvane invented no input after tick %d" % cap)
    slow = L.epoch()
    if not cap - 24 < p.resolved <= cap:
        m.fail("watermark %d for inputs through %d" % (p.resolved, cap))
    L.begin(slow, p.resolved, cap + 2)  # the watermark: no zombie load, within the frontier
    m.wait_log(r"corvane: rb follow epoch=%d " % slow)
    p.cap = None
    for _ in range(10):  # 6 s of inputs creeping ahead (within the window corvane takes)
        p.ahead += 1
        p.run(0.6)
    if slow in p.aborts:
        m.fail("a seal time-out while this seat's inputs kept coming")
    p.cap = p.sent_tip
    last = time.monotonic()
    if not p.run(15, lambda: slow in p.aborts):
        m.fail("epoch %d never aborted" % slow)
    m.wait_log(r"corvane: rb episode ABORT — seal timeout")
    quiet = time.monotonic() - last
    p.cap, p.ahead = None, 0
    # One step of slack: corvane takes inputs only a window ahead of its held tick, so the last
    # step may not have moved its view of this seat.
    if not 3.2 <= quiet <= 6.5:
        m.fail("the seal time-out came %.1f s after the last input" % quiet)
    text = m.finish()
    if len(re.findall(r"corvane: rb tie-break (YIELD|WIN)", text)) != 1:
        m.fail("%d tie-break lines" % len(re.findall(r"corvane: rb tie-break (YIELD|WIN)", text)))
    if re.search(r"corvane: rb BEGIN stashed epoch=%d " % mine, text):
        m.fail("the running episode's own begin was stashed")
    print("duel: epoch %d yielded to %d in phase 2 (no cooldown) and %d followed to its commit; %d stashed "
          "in Verify and applied after the commit of %d (%s); inputs creeping in for 6 s kept %d waiting for "
          "rows, its time-out came %.1f s after the last" % (first, mine, mine, late, second,
                                                             "refused" if answer.group(1) else "followed", slow, quiet))


def begin_sims(text, tick):
    """The sim ticks at which corvane began its recovery rewinds for the tick: the target each
    begin asked for before a span cap cut it."""
    sims = []
    for r in re.finditer(r"corvane: rb hc-fork recovery begin t=%d " % tick, text):
        b = re.compile(r"corvane: rb begin (?:SPAN CAP mismatch=\d+ load=\d+ target (\d+)→|epoch=\d+ mismatch=\d+ "
                       r"load=\d+ target=(\d+) )").search(text, r.end())
        if b:
            sims.append(int(b.group(1) or b.group(2)))
    return sims


def fork():
    m = Match("fork", 0)
    p = m.peer
    fork_at, seen_at = 500, 520
    p.commit_override[fork_at] = None  # no digest for the tick until corvane reaches seen_at
    m.wait_sim(seen_at)
    p.commit_override[fork_at] = p.commits.get(fork_at, 0) ^ 0x5A5A5A5A
    p.send(24, commit_tick=fork_at, commit_digest=p.commit_override[fork_at])
    # Each recovery rewind is followed to its commit; the claim for the tick stays the other one.
    # Under the fork cap the abort leaves, attempts are 256 ticks apart: watch that long.
    deadline = time.monotonic() + 120
    sims = []
    while len(sims) < 2 and not (sims and p.sim() >= sims[0] + FORK_CAP_SPACING + 16):
        if time.monotonic() > deadline or m.proc.poll() is not None:
            m.fail("recovery rewinds at %s only" % sims)
        b = p.run(0.2, lambda: (p.take(lambda x: x.type == 20 and x.kind == 1 and x.epoch & 7 == 0) or [None])[0])
        if b:
            if b.mismatch != fork_at or b.corrected != 1:
                m.fail("a rewind for tick %d, seat %d" % (b.mismatch, b.corrected))
            if not sims:
                # The peer begins at the same time: the lower slot keeps its episode.
                rival = Leader(m).epoch()
                Leader(m).begin(rival, b.load, b.target, copies=2)
                m.wait_log(r"corvane: rb tie-break WIN our epoch=%d over peer epoch=%d \(slot 0 beats 1\) — drop"
                           % (b.epoch, rival))
            follow(m, b, must=False)
        sims = begin_sims(m.log(), fork_at)
    text = m.finish()
    # The rewind loads below the fork; its replay meets the peer's other digest at the fork
    # tick and aborts there (no commit of a disputed timeline) with a fork cap below it; the
    # fork is then seen again and a next attempt waits until the abort's cooldown ran out, the
    # fork persisted 16 ticks once more and, under the cap, 256 ticks passed since the last
    # attempt (by then the disputed tick may have left the digest window: no attempt at all).
    if not re.search(r"corvane: rb begin epoch=\d+ mismatch=%d load=(?:4[0-9][0-9]) " % fork_at, text):
        m.fail("the first rewind's load is not below the fork")
    if not re.search(r"corvane: rb episode ABORT — resim core diverge sim=%d " % fork_at, text):
        m.fail("the replay through the disputed tick did not abort there")
    persisted = [int(x) for x in re.findall(r"hc-fork recovery begin t=%d \(persisted (\d+) ticks" % fork_at, text)]
    cool = re.search(r"corvane: rb rewind cooldown until sim=(\d+) \(resim core diverge sim=%d " % fork_at, text)
    if not re.search(r"corvane: rb fork cap — next load must be < \d+ ", text):
        m.fail("the abort at the disputed tick left no fork cap")
    if (persisted[0] != 16 or sims[0] < seen_at + 16 or not cool
            or (len(sims) > 1 and (persisted[1] < 16 or sims[1] < max(int(cool.group(1)), sims[0] + FORK_CAP_SPACING)
                                   or "; fork_cap backoff" not in text))):
        m.fail("recovery rewinds began at sims %s after %s ticks" % (sims, persisted))
    print("fork: the digest of tick %d disputed from sim %d: recovery rewinds began at sims %s, after the fork "
          "persisted %s ticks and the abort's cooldown to sim %s; the peer's simultaneous begin dropped"
          % (fork_at, seen_at, sims, persisted[:2], cool.group(1)))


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
            # Ticks as the wire carries them (a peer's sim can be below 24 just after a load).
            near = [v & 0xFFFFFFFF for v in
                    (sim, sim + 1, sim - 8, sim - 16, sim - 24, sim + 40, p.resolved, p.resolved + 1, 0)]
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
    # An episode corvane followed is led to its end (a followed episode waits for its leader's
    # baseline without a time-out), and one it leads (a chain's next span after a followed one)
    # is followed; then corvane must go on admitting.
    before = p.sim()
    L = Leader(m)
    end = time.monotonic() + 90
    while p.sim() < before + 60:
        if time.monotonic() > end or m.proc.poll() is not None:
            m.fail("corvane stopped at tick %d after the garbage" % p.sim())
        open_ep = m.open_followed()
        if open_ep:
            L.run_episode(*open_ep, begin=False, must=False)
        led = m.open_followed("begin")
        if led:
            drive_episode(m, *led, False, must=False)
        p.run(0.5)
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


def leading(case, env=None):
    """A match where corvane (slot 1) has played to tick 300 and the peer leads the episodes."""
    m = Match(case, 1, env)
    m.wait_sim(300)
    return m, m.peer, Leader(m)


def lead():
    m, p, L = leading("lead")
    load, target = live_span(m)
    e = L.epoch()
    post = L.run_episode(e, load, target)
    m.wait_log(r"corvane: rb follow epoch=%d " % e)
    if post.tip != target:
        m.fail("post tip %d for the target %d" % (post.tip, target))
    m.wait_log(committed(target))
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
    # Joined, the begin meets the frontier check: followed once the watermark reached its load,
    # else refused as past it.
    joined = m.wait_log(r"corvane: rb follow (REFUSED )?epoch=%d (?:mismatch=\d+ )?load=%d" % (e2, ahead))
    if not joined.group(1):
        L.run_episode(e2, ahead, ahead + 4, begin=False)
        m.wait_log(committed(ahead + 4))
    elif not re.search(r"corvane: rb follow REFUSED epoch=%d load=%d — past frontier=" % (e2, ahead), m.log()):
        m.fail("the joined begin refused for another reason")
    # A fork on the guest is reported, never rewound: only the host begins a recovery.
    disputed = p.sim() + 8
    p.commit_override[disputed] = None
    m.wait_sim(disputed + 2)
    p.send(24, commit_tick=disputed, commit_digest=p.commits.get(disputed, 0) ^ 1)
    m.wait_log(r"corvane: rb FIRST CORE DIVERGE sim=%d " % disputed)
    m.wait_sim(disputed + 40)
    text = m.finish()
    if "hc-fork recovery" in text:
        m.fail("the guest began a recovery rewind")
    defers = re.findall(r"corvane: rb follow DEFER epoch=%d load=%d" % (e2, ahead), text)
    joins = re.findall(r"corvane: rb follow JOIN epoch=%d " % e2, text)
    if len(defers) != 1 or len(joins) != 1:
        m.fail("%d DEFER and %d JOIN lines for the begin ahead" % (len(defers), len(joins)))
    print("lead: epoch %d followed and committed at %d; its zombie refused 24 times; epoch %d deferred "
          "once and joined at %d (%s)" % (e, post.tip, e2, ahead, "refused past the frontier" if joined.group(1)
                                          else "followed"))


def recon():
    m = Match("recon", 1)
    p = m.peer
    m.wait_sim(200)
    # Slot 0 lets go of its button at every 128th tick: inputs held back from 2 ticks before one
    # make corvane play the held button past it; the real release arrives after its digests agree.
    edge = (p.sim() // 128 + 2) * 128
    m.wait_sim(edge - 40)
    p.cap = edge - 2
    m.wait_sim(edge + 1, timeout=20)
    p.cap = None
    m.wait_log(r"corvane: rb wire hc-silent-promote sim=\d+ n=\d+ first_t=%d slot=0 pub=ffef wire=ffff " % edge)
    m.wait_sim(edge + 30)
    text = m.finish()
    if re.search(r"corvane: rb (wire rewind-request|begin epoch=)", text):
        m.fail("a release at a confirmed tick asked for a rewind")
    print("recon: the release at %d promoted silently, no rewind" % edge)


def kf():
    m = Match("kf", 1, env={"PSX_NET_FMV_MEDIA_KF": "1"})
    p = m.peer
    m.wait_sim(300)
    load, target = live_span(m)
    e = Leader(m).epoch()
    p.sync(1, e, load + 1, load, target, p.slot, 4)
    m.wait_log(r"corvane: rb follow epoch=%d mismatch=%d load=%d target=%d media_kf=1 " % (e, load + 1, load, target))
    blob = bytes((i * 37 + 11) & 0xFF for i in range(5000))
    crc = pm.fnv1a(blob)
    p.send(11, state_kind=3, state_flags=0, answered_mask=0, state_size=len(blob), state_checksum=crc)
    p.run(0.3)
    p.send(8, state_kind=3, state_flags=0, transfer_id=7, state_size=len(blob), state_checksum=crc)
    for off in range(0, len(blob), 1120):
        p.send(9, transfer_id=7, chunk_offset=off, chunk=blob[off:off + 1120].hex())
    m.wait_log(r"corvane: rb MEDIA-KF install reject load=%d bytes=%d — " % (load, len(blob)))
    m.wait_log(r"corvane: rb episode ABORT — MEDIA-KF install integrity reject\n")
    text = m.finish()
    if "MEDIA-KF installed" in text or re.search(r"corvane: rb snap applied tick=%d " % load, text):
        m.fail("the refused key frame was installed or loaded")
    with open(os.path.join(m.dir, "out.log"), errors="replace") as f:
        if "corvane: netplay MEDIA-KF probe — miss (size=%d crc=%08x)" % (len(blob), crc) not in f.read():
            m.fail("no miss answered to the kind-3 probe")
    print("kf: the media key frame episode %d loading %d refused the peer's key frame and aborted" % (e, load))


def seat_copies(p, epoch):
    """corvane's baselines of the epoch taken so far, split into bursts: copies arriving within
    20 ms of the one before (bursts are at least 40 ms apart)."""
    bursts = []
    for b in p.take(lambda x: x.type == 22 and x.epoch == epoch):
        if bursts and b.at - bursts[-1][-1].at <= 0.02:
            bursts[-1].append(b)
        else:
            bursts.append([b])
    return bursts


def stash():
    # Rows and a baseline of an episode corvane has not begun yet: nine row messages (seven of
    # other epochs, then the episode's own twice: the ninth, its whole span, overwrites the
    # eighth, three rows) and a baseline sent from slot 5, outside the peer mask.
    m, p, L = leading("stash")
    load, target = live_span(m)
    e = L.epoch()
    rows = L.rows(load, target)
    for i in range(7):
        p.seal_rows(e + 8 * (100 + i), load, target, p.slot, 0, rows[:4])
    p.seal_rows(e, load, target, p.slot, 0, rows[:3])
    p.seal_rows(e, load, target, p.slot, 0, rows)
    junk = 0x0BAD0BAD
    p.send(22, slot=5, rb_a=e, rb_c=load, rb_e=junk, rb_f=1, rb_g=0, rb_h=0)
    m.wait_log(r"corvane: rb seal_rows stashed epoch=%d " % (e + 800))
    m.wait_log(r"corvane: rb baseline stashed epoch=%d load=%d dig=%08x " % (e, load, junk))
    # Begun with no rows nor baseline sent after it: the stash alone must complete the rows
    # (corvane loads and sends its baseline) and count the baseline for the sole peer seat, whose
    # digest then fails the comparison.
    L.begin(e, load, target)
    m.wait_log(r"corvane: rb follow epoch=%d " % e)
    m.wait_log(r"corvane: rb episode ABORT — baseline core mismatch local=[0-9a-f]{8} peer=%08x" % junk, timeout=15)
    text = m.finish()
    unstashed = re.findall(r"corvane: rb seal_rows unstash epoch=%d slot=%d row_begin=(\d+) n=(\d+)" % (e, p.slot), text)
    if unstashed != [("0", str(len(rows)))]:
        m.fail("rows unstashed for epoch %d: %s (wanted the ninth message's %d)" % (e, unstashed, len(rows)))
    if not re.search(r"corvane: rb baseline unstash seat=%d epoch=%d dig=%08x ready=1" % (p.slot, e, junk), text):
        m.fail("the stashed baseline was not counted for the sole peer seat")
    if not re.search(r"corvane: rb episode load_tick=%d \(snap pending\)" % load, text):
        m.fail("the stashed rows did not complete the span")
    print("stash: the ninth row message (%d rows) replaced the eighth and completed epoch %d; the baseline from "
          "slot 5 counted for the peer seat and its digest refused" % (len(rows), e))


def light():
    # The peer leads two episodes, holding its own baseline back 300 ms: a light-tip one (flag
    # bit 0) gets a single first copy and, once the peer's baseline came, replays without the
    # peer's ready flag; a plain one gets a first burst of 8 and waits for the ready flag.
    m, p, L = leading("light")
    for flags, first, skips in ((1, 1, True), (0, 8, False)):
        load, target = live_span(m)
        e = L.epoch()
        p.sync(1, e, load + 1, load, target, p.slot, flags)
        p.seal_rows(e, load, target, p.slot, 0, L.rows(load, target))
        if not p.run(10, lambda: any(x.type == 22 and x.epoch == e for x in p.rb)):
            m.fail("no baseline of epoch %d" % e)
        p.run(0.3)
        bursts = seat_copies(p, e)
        b = bursts[0][0]
        sizes = [len(x) for x in bursts[:-1]]  # the last burst may still be arriving
        if len(sizes) < 3 or sizes[0] != first or set(sizes[1:]) != {8} or any(x.ready for x in sum(bursts, [])):
            m.fail("epoch %d (flags %d): baseline bursts of %s (ready %s)" % (
                e, flags, sizes, [x.ready for x in sum(bursts, [])]))
        p.baseline(e, load, b.core, 0, b.av, b.ext)
        posted = p.run(1.5, lambda: any(x.type == 23 and x.epoch == e for x in p.rb))
        skip = re.search(r"corvane: rb light-tip skip wait load=%d target=%d " % (load, target), m.log())
        if bool(posted) != skips or bool(skip) != skips:
            m.fail("epoch %d (flags %d): %s without the peer's ready flag" % (
                e, flags, "replayed" if posted else "no replay"))
        # corvane, the follower, acknowledges the peer's baseline in bursts of 8 (in Verify it
        # sends none, so every burst taken after the POST is whole).
        if posted:
            p.run(0.1)
        acks = seat_copies(p, e)[:None if posted else -1]
        if not acks or any(len(x) != 8 or not all(y.ready for y in x) for x in acks):
            m.fail("epoch %d (flags %d): ready bursts of %s" % (e, flags, [[y.ready for y in x] for x in acks]))
        drive_episode(m, e, load, target, True)
        m.wait_log(committed(target))
        m.wait_sim(p.sim() + 30)
    m.finish()
    print("light: the light-tip episode sent one first copy and replayed without the ready flag; the plain one "
          "sent 8 and waited for it")


def ready_gate():
    # corvane leads (its self-test rewind); the peer follows but withholds its ready flag for
    # 2 s: no baseline of corvane's may carry the ready flag until the peer's does.
    m = Match("ready_gate", 0, env={"PSX_RB_DET_SELFTEST": "200"})
    p = m.peer
    b = p.run(30, lambda: (p.take(lambda x: x.type == 20 and x.kind == 1 and x.epoch & 7 == 0) or [None])[0])
    if not b:
        m.fail("corvane began no episode")
    rows = Leader(m).rows(b.load, b.target)
    p.seal_rows(b.epoch, b.load, b.target, p.slot, 0, rows[:24])
    if len(rows) > 24:
        p.seal_rows(b.epoch, b.load, b.target, p.slot, 24, rows[24:])
    if not p.run(10, lambda: any(x.type == 22 and x.epoch == b.epoch for x in p.rb)):
        m.fail("no baseline of epoch %d" % b.epoch)
    end = time.monotonic() + 2.0
    seen = []
    while time.monotonic() < end:
        got = p.take(lambda x: x.type == 22 and x.epoch == b.epoch)
        for x in got:
            p.baseline(b.epoch, b.load, x.core, 0, x.av, x.ext)
        seen += got
        p.run(0.03)
    if len(seen) < 16 or any(x.ready for x in seen):
        m.fail("%d baselines before the peer's ready flag, %d of them ready" % (len(seen), sum(x.ready for x in seen)))
    if b.epoch in p.aborts:
        m.fail("epoch %d aborted while the peer withheld its ready flag" % b.epoch)
    x = seen[-1]
    p.baseline(b.epoch, b.load, x.core, 1, x.av, x.ext)
    if not p.run(2, lambda: any(y.type == 22 and y.epoch == b.epoch and y.ready for y in p.rb)):
        m.fail("no ready flag after the peer's")

    def lost_go(post):
        # In Verify, the peer's ready baseline again (as if the GO was lost) is answered with it.
        p.take(lambda y: y.type == 22)
        p.baseline(b.epoch, b.load, x.core, 1, x.av, x.ext)
        if not p.run(1, lambda: any(y.type == 22 and y.epoch == b.epoch and y.ready for y in p.rb)):
            m.fail("no ready flag repeated in Verify")
    follow(m, b, hold_post=lost_go)
    m.wait_log(r"corvane: rb peer baseline ready-ACK received load=%d \(every seat\)\n"
               r"(?:.*\n)*?corvane: rb baseline ready-ACK sent load=%d " % (b.load, b.load))
    m.finish()
    print("ready_gate: epoch %d: %d baselines without the ready flag while the peer withheld its own, then the "
          "GO and the commit" % (b.epoch, len(seen)))


# The peer's POST held back by this many ms (its inputs held still, so corvane sees no
# progress) sets corvane's round-trip estimate; the ready budget that follows.
BUDGETS = {300: (300, 4000, 4000), 900: (900, 9000, 9600), 2000: (1950, 12000, 12000)}


def budget(rtt):
    hold_ms, lo, hi = BUDGETS[rtt]
    m, p, L = leading("budget%d" % rtt)
    load, target = live_span(m)
    e = L.epoch()

    def hold(post):
        p.cap = p.sent_tip
        p.run(hold_ms / 1000.0)
        p.cap = None
    L.run_episode(e, load, target, hold_post=hold)
    m.wait_log(committed(target))
    m.wait_sim(p.sim() + 30)
    # The next episode's leader (the peer) never sends its ready flag: corvane gives up after the
    # budget its estimate allows.
    load, target = live_span(m)
    e = L.epoch()
    L.begin(e, load, target)
    p.seal_rows(e, load, target, p.slot, 0, L.rows(load, target))
    first = p.run(10, lambda: next((x for x in p.rb if x.type == 22 and x.epoch == e), None))
    if not first:
        m.fail("no baseline of epoch %d" % e)
    sent = 0
    while e not in p.aborts and time.monotonic() < first.at + 20:
        if sent < 3:
            p.baseline(e, load, first.core, 0, first.av, first.ext)
            sent += 1
        p.run(0.1)
    took = (time.monotonic() - first.at) * 1000
    line = m.wait_log(r"corvane: rb ready timeout — abort \(no initiator GO\) waited=(\d+)ms budget=(\d+)")
    waited, got = int(line.group(1)), int(line.group(2))
    m.wait_log(r"corvane: rb episode ABORT — ready timeout \(initiator never sent GO\)")
    m.finish()
    if not lo <= got <= hi or not got <= waited <= got + 300 or not got - 300 <= took <= got + 1000:
        m.fail("round trip %d ms: budget %d (wanted %d..%d), waited %d ms, abort after %.0f ms"
               % (rtt, got, lo, hi, waited, took))
    print("budget%d: a POST held %d ms gave a ready budget of %d ms; the abort came after %.0f ms"
          % (rtt, hold_ms, got, took))


CASES = {"garbage": garbage, "lead": lead, "duel": duel, "fork": fork, "recon": recon, "kf": kf, "stash": stash,
         "light": light, "ready_gate": ready_gate}
CASES.update({"budget%d" % rtt: (lambda r=rtt: budget(r)) for rtt in BUDGETS})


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
