#!/usr/bin/env python3
"""The scripted peer of rb_peer.py against one headless corvane, on the waits of a replay and
its verification and on the resolution exchange. Cases (the last argument; "all" runs every one):

  stall     the peer leads an episode whose last rows are its own stand-ins (flagged predicted)
            for ticks its inputs have not reached: corvane replays up to them, waits there for the
            real inputs, which never come, and aborts about 5 s after its last replayed tick
  verify    the peer leads an episode to corvane's post-replay digests and never answers them:
            corvane resends its POST and waits while this seat's inputs keep coming (6 s), then
            times out about 4 s after they stop
  stale     in Verify the peer's POSTs name the tick before and after the target first: corvane
            ignores them with one line per episode and commits on the POST for the target (two
            episodes, so the line's latch must follow the target)
  resolved  corvane's watermark advertisements, each three copies, repeat every 100 ms while the
            peer does not report them back, and stop once it does
  settle    the peer answers corvane's POST with no POST of its own but a RESOLVED: one tick short
            of the target changes nothing; at the target, and past it, Verify settles into the tip
            hold with its line and commits

Usage: rb_peer_timeouts.py CORVANE BIOS_ROM NETPLAY_PADS_LONG_EXE WORK_DIR CASE"""
import re
import time

import rb_peer
from rb_peer import Leader, Match, committed, drive_episode, live_span

IDLE = 0xFFFF


def leader(m):
    """The match's one counter of this seat's epochs."""
    if not hasattr(m, "leader"):
        m.leader = Leader(m)
    return m.leader


class Led:
    """An episode this seat leads: its sealed rows and baseline echoes (the ready flag once corvane
    is ready) repeated every step, the POSTs corvane sends collected."""

    def __init__(self, m, epoch, load, target, rows=None):
        self.m, self.epoch, self.load, self.target = m, epoch, load, target
        self.rows = rows or Leader(m).rows(load, target)
        self.ready = False
        self.posts = []
        Leader(m).begin(epoch, load, target)

    def step(self):
        p = self.m.peer
        for first in range(0, len(self.rows), 24):
            p.seal_rows(self.epoch, self.load, self.target, p.slot, first, self.rows[first:first + 24])
        for b in p.take(lambda x: x.type == 22 and x.epoch == self.epoch):
            self.ready = self.ready or bool(b.ready)
            p.baseline(self.epoch, self.load, b.core, 1 if self.ready else 0, b.av, b.ext)
        self.posts += p.take(lambda x: x.type == 23 and x.epoch == self.epoch)

    def until(self, pred, timeout, what):
        """Steps until pred() holds (its result) or fails after timeout seconds."""
        end = time.monotonic() + timeout
        while time.monotonic() < end and self.m.proc.poll() is None:
            self.step()
            got = pred()
            if got:
                return got
            self.m.peer.run(0.03)
        self.m.fail("epoch %d: %s" % (self.epoch, what))

    def run(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.step()
            self.m.peer.run(0.03)

    def to_verify(self):
        """corvane's first POST of the episode (it is in Verify then)."""
        return self.until(lambda: self.posts and self.posts[0], 30, "no POST from corvane")

    def aborted(self):
        return self.epoch in self.m.peer.aborts


def episode_lines(m, epoch):
    """corvane's log from its following the epoch on."""
    text = m.log()
    at = re.search(r"corvane: rb follow epoch=%d " % epoch, text)
    return text[at.start():] if at else ""


def span(m):
    """A load at corvane's watermark (no zombie load, within its frontier) once it has one, else
    on the snapshot interval; the target just behind its tick, at least 6 ticks past the load."""
    p = m.peer

    def pick():
        load, target = live_span(m)
        if p.resolved:
            load, target = p.resolved, min(target, p.resolved + 20)
        return (load, target) if target - load >= 6 else None

    got = p.run(10, pick)
    if not got:
        m.fail("no span of 6 ticks between the watermark %d and the tick %d" % (p.resolved, p.sim()))
    return got


def watermarked(m):
    """One episode led to its commit: corvane's watermark is valid from then on and moves with
    the live confirmations."""
    load, target = live_span(m)
    leader(m).run_episode(leader(m).epoch(), load, target)
    m.wait_log(committed(target))
    m.wait_sim(target + 40)


def settle_live(m, ticks):
    """Follows every episode corvane begins until its tick moved on by ticks."""
    p = m.peer
    goal = p.sim() + ticks
    end = time.monotonic() + 60
    while p.sim() < goal:
        if time.monotonic() > end or m.proc.poll() is not None:
            m.fail("corvane stopped at tick %d" % p.sim())
        led = m.open_followed("begin")
        if led:
            drive_episode(m, *led, False, must=False)
        p.run(0.2)


def stall():
    m = Match("stall", 1)
    p = m.peer
    m.wait_sim(300)
    watermarked(m)
    # This seat's inputs stop at cap; corvane plays on with inputs it makes up for the seat.
    cap = p.remote_tip
    p.cap = cap
    if not p.run(5, lambda: re.search(r"rbe: invent sim=%d " % (cap + 3), m.log())):
        m.fail("corvane invented no input after tick %d" % cap)
    load, target = p.resolved, cap + 3
    if not cap - 24 < load <= cap:
        m.fail("watermark %d for inputs through %d" % (load, cap))
    rows = Leader(m).rows(load, target)
    for r in rows[cap + 1 - load:]:
        r.update(buttons=IDLE, predicted=1)
    ep = Led(m, leader(m).epoch(), load, target, rows)
    held = r"corvane: rb arm wait rows sim=%d slot=%d \(seat row is a stand-in" % (cap + 1, p.slot)
    ep.until(lambda: re.search(held, m.log()), 30, "no wait at the first stand-in row")
    waiting = time.monotonic()
    ep.until(ep.aborted, 15, "the held replay never aborted")
    quiet = time.monotonic() - waiting
    lines = episode_lines(m, ep.epoch)
    if "corvane: rb episode ABORT — replay stall (no finish_frame after resume)\n" not in lines:
        m.fail("the episode aborted for another reason")
    if re.search(r"corvane: rb arm sim=%d " % (cap + 1), lines):
        m.fail("a stand-in row was replayed")
    if not 4.6 <= quiet <= 6.0:
        m.fail("the replay stall came %.1f s after the last replayed tick" % quiet)
    # The real inputs come: corvane plays on.
    p.cap = None
    settle_live(m, 60)
    m.finish()
    print("stall: epoch %d replayed %d..%d, held at the stand-in row of %d and aborted %.1f s later"
          % (ep.epoch, load + 1, cap, cap + 1, quiet))


def verify():
    m = Match("verify", 1)
    p = m.peer
    m.wait_sim(300)
    ep = Led(m, leader(m).epoch(), *span(m))
    ep.to_verify()
    # No POST from this seat; its inputs creep ahead for 6 s (within the window corvane takes).
    for _ in range(8):
        p.ahead += 1
        last = time.monotonic()
        ep.run(0.6)
    if ep.aborted():
        m.fail("a verify time-out while this seat's inputs kept coming")
    p.cap = p.sent_tip
    ep.until(ep.aborted, 15, "no verify time-out")
    quiet = time.monotonic() - last
    p.cap, p.ahead = None, 0
    lines = episode_lines(m, ep.epoch)
    if "corvane: rb episode ABORT — verify timeout (peer POST missing)\n" not in lines:
        m.fail("the episode aborted for another reason")
    if len(re.findall(r"corvane: rb verify wait peer POST ", lines)) != 1:
        m.fail("the verify wait was logged %d times" % len(re.findall(r"rb verify wait peer POST ", lines)))
    if len(ep.posts) < 20 or {(q.tip, q.agree) for q in ep.posts} != {(ep.target, 1)}:
        m.fail("%d POSTs resent as (tip, agreement) %s" % (len(ep.posts), sorted({(q.tip, q.agree) for q in ep.posts})))
    if not 3.8 <= quiet <= 5.0:
        m.fail("the verify time-out came %.1f s after the last input" % quiet)
    settle_live(m, 60)
    m.finish()
    print("verify: epoch %d waited for the peer's POST while its inputs came (%d POSTs resent), timed out %.1f s "
          "after they stopped" % (ep.epoch, len(ep.posts), quiet))


def stale():
    m = Match("stale", 1)
    p = m.peer
    m.wait_sim(300)
    seen = []
    for _ in range(2):
        ep = Led(m, leader(m).epoch(), *span(m))
        q = ep.to_verify()
        for tip in (ep.target - 1, ep.target - 1, ep.target + 1):
            p.post(ep.epoch, tip, q.core, q.av)
        ep.run(0.5)
        lines = episode_lines(m, ep.epoch)
        ignored = re.findall(r"corvane: rb post ignore stale tip=(\d+) \(episode tip=(\d+) ", lines)
        if ignored != [(str(ep.target - 1), str(ep.target))]:
            m.fail("stale POST lines %s for the target %d" % (ignored, ep.target))
        if ep.aborted() or re.search(committed(ep.target), lines):
            m.fail("a stale POST ended the episode")
        p.post(ep.epoch, ep.target, q.core, q.av)
        p.sync(3, ep.epoch, 0, ep.target)
        p.send(25, resolved_tick=ep.target)
        m.wait_log(committed(ep.target))
        seen.append(ep.target)
        m.wait_sim(ep.target + 40)
    m.finish()
    print("stale: POSTs for the ticks beside the targets %s ignored with one line each, the target's committed"
          % seen)


def bursts(msgs):
    """RB_RESOLVED datagrams as (arrival, tick, copies): copies of one tick taken within 10 ms."""
    out = []
    for q in msgs:
        if out and out[-1][1] == q.tick and q.at - out[-1][0] < 0.01:
            out[-1][2] += 1
        else:
            out.append([q.at, q.tick, 1])
    return out


def resolved():
    m = Match("resolved", 1)
    p = m.peer
    m.wait_sim(300)
    watermarked(m)
    send, echoed = p.send, {}

    def withheld(mtype, **f):
        if mtype == 25 and f.get("resolved_tick") not in echoed:
            return
        send(mtype, **f)

    p.send = withheld
    p.take(lambda x: x.type == 25)
    p.run(2.5)
    held = bursts(p.take(lambda x: x.type == 25))
    # Reported back: the newest tick, then every tick as it comes.
    start = time.monotonic()
    p.send = send
    last = max(b[1] for b in held)
    echoed[last] = start
    send(25, resolved_tick=last)
    end = start + 2.0
    after = []
    while time.monotonic() < end:
        p.pump()
        for q in p.take(lambda x: x.type == 25):
            echoed.setdefault(q.tick, q.at)
            after.append(q)
    p.send = send
    m.finish()
    if len(held) < 12 or any(b[2] != 3 for b in held):
        m.fail("RESOLVED bursts while withheld: %s" % [(b[1], b[2]) for b in held])
    gaps = [b[0] - a[0] for a, b in zip(held, held[1:])]
    repeat_gaps = [b[0] - a[0] for a, b in zip(held, held[1:]) if a[1] == b[1]]
    if not repeat_gaps or min(repeat_gaps) < 0.085 or max(gaps) > 0.2:
        m.fail("RESOLVED bursts %.3f..%.3f s apart (repeats at least %.3f)" % (
            min(gaps), max(gaps), min(repeat_gaps or [0])))
    # After a tick is reported back, only a copy already under way may still come.
    late = [q.tick for q in after if q.tick <= last and q.at - start > 0.15]
    late += [q.tick for q in after if q.tick in echoed and q.at - echoed[q.tick] > 0.15]
    if late or any(b[2] != 3 for b in bursts(after)):
        m.fail("after the report-back: ticks %s repeated, bursts %s" % (late, [(b[1], b[2]) for b in bursts(after)]))
    print("resolved: %d bursts of three in 2.5 s withheld (%d of them repeats, %.3f..%.3f s apart); after the "
          "report-back %d new ticks, none repeated" % (len(held), len(repeat_gaps), min(gaps), max(gaps),
                                                       len(bursts(after))))


def settle():
    m = Match("settle", 1)
    p = m.peer
    m.wait_sim(300)
    for past in (0, 3):
        ep = Led(m, leader(m).epoch(), *span(m))
        q = ep.to_verify()
        accept = r"corvane: rb verify accept peer RESOLVED tip=%d \(local_post=%d — POST may have been lost\)" % (
            q.tip, q.tip)
        p.send(25, resolved_tick=ep.target - 1)
        ep.run(0.4)
        if re.search(accept, m.log()) or ep.aborted():
            m.fail("a RESOLVED short of the target %d ended Verify" % ep.target)
        p.send(25, resolved_tick=ep.target + past)
        m.wait_log(accept, timeout=5)
        m.wait_log(committed(ep.target))
        if ep.aborted():
            m.fail("epoch %d aborted after the accepted RESOLVED" % ep.epoch)
        m.wait_sim(ep.target + 40)
    m.finish()
    print("settle: RESOLVEDs at the target and 3 past it settled Verify without a POST; one short did not")


CASES = {"stall": stall, "verify": verify, "stale": stale, "resolved": resolved, "settle": settle}


def main():
    # rb_peer's own driver: the work folder, the disc and the case loop over these cases.
    rb_peer.CASES = CASES
    rb_peer.main()


if __name__ == "__main__":
    main()
