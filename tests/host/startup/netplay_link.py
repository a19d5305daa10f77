#!/usr/bin/env python3
"""Two headless corvane processes play the demo disc over a shaped link between two network
namespaces: 50 +/- 50 ms each way (one wirefilter link, so each direction is held 0..100 ms) and
LOSS % of the UDP arriving in each namespace dropped (nftables). Slot 0's pad presses Cross now
and then (the demo saves its record on the card) and both pads move at irregular times, so
predicted inputs miss; in rollback mode the host also forces a rewind every 200 ticks.

After SECONDS of play slot 1 is killed with SIGKILL. The checks, from both peers' logs, their
diagnostics files (PSX_NET_DIAG, read with json) and slot 0's run report (json):
  - every 32nd tick's digest line agrees between the peers at every tick both wrote (the last
    ticks before the kill, which slot 0 may still have run on predictions, left out);
  - rollback: episodes happened, aborts no storm (at most a quarter of the episodes + 8);
  - no admission stall as long as the liveness time-out (1.5 s), and no "admit waiting" line;
  - slot 0 reports the other player's end within the liveness time-out (plus the poll's slack)
    with the liveness sentence, exits with status 0, and its run report says why;
  - slot 0's cards are whole cards (131,072 bytes, "MC", every used directory frame's XOR
    right) and card 1 holds the demo's record with the count of the last save slot 0 printed;
    slot 1's own cards are byte for byte as made (a guest plays on its sandboxed copies).

    netplay_link.py CORVANE DEMO_CUE WORK_DIR MODE LOSS SECONDS [INPUT_DELAY]
MODE is delay or rollback; the input delay is 8 ticks for delay-sync and 5 for rollback unless
given (delay-sync's default of 2 plays at about 14 frames a second on this link). A line of
figures per peer follows the checks (the benchmark runs it for ten minutes)."""
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
import netns  # noqa: E402

LIVENESS_MS = 1500  # the match layer's silence limit (PSX_NET_LIVENESS_MS unset)
POLL_SLACK_MS = 1000
DELAY = {"delay": 8, "rollback": 5}  # input delays unless the command line gives one
MODE_ENV = {
    "delay": {},
    "rollback": {"PSX_NET_MODE": "rollback", "PSX_RB_AUTO_DELAY": "0", "PSX_RB_DET_SELFTEST": "200",
                 "PSX_NET_PREDICTION": "8"},
}
ENDED = "corvane: The match ended: the other player left or stopped responding."
LIVE_DIG = re.compile(r"^corvane: rb live dig local sim=(\d+) (core=.*)$", re.M)
EPISODE = re.compile(r"corvane: rb (?:begin|follow) epoch=(\d+) ")
ABORT = re.compile(r"corvane: rb episode ABORT")
WAITING = re.compile(r"^(corvane: netplay admit waiting sim=(\d+) .*)$", re.M)
SAVED = re.compile(r"^saved record: saves (\d+) ", re.M)
CARD = 131072
SAVE_NAME = b"BASCUS-99999CVDEMO"
RECORD_MAGIC = 0x43525643


def fail(msg, *texts):
    for t in texts:
        sys.stderr.write(t[-8000:] + "\n----\n")
    raise SystemExit("FAIL: " + msg)


def pad_script(path, slot, ticks):
    """Irregular d-pad runs on both slots, Cross for 3 ticks about every 700 on slot 0; Select (the
    demo's end) never. Words are active low, one line per change."""
    rng = random.Random(1000 + slot)
    dirs = (0x10, 0x20, 0x40, 0x80, 0x30, 0xC0, 0)
    with open(path, "w") as f:
        f.write("# frame port word\n")
        t, last = 0, None
        next_cross = 400
        while t < ticks:
            run = rng.randint(3, 40)
            word = 0xFFFF & ~dirs[rng.randrange(len(dirs))]
            for k in range(run):
                w = word
                if slot == 0 and next_cross <= t + k < next_cross + 3:
                    w &= ~0x4000
                if w != last:
                    f.write("%x 0 %04x\n" % (t + k, w))
                    last = w
            t += run
            if t >= next_cross + 3:
                next_cross += rng.randint(500, 900)


def card_ok(data):
    """A whole card image: its size, "MC" and the XOR of every used directory frame."""
    if len(data) != CARD or data[:2] != b"MC":
        return False
    for n in range(1, 16):
        frame = data[n * 128:(n + 1) * 128]
        if frame[0] & 0xF0 == 0x50:
            x = 0
            for b in frame[:127]:
                x ^= b
            if x != frame[127]:
                return False
    return True


def card_saves(data):
    """The demo's save count in a card (None without its record)."""
    d = data[128:256]
    if d[0] != 0x51 or d[10:10 + len(SAVE_NAME)] != SAVE_NAME:
        return None
    magic, saves = int.from_bytes(data[64 * 128:64 * 128 + 4], "little"), int.from_bytes(
        data[64 * 128 + 4:64 * 128 + 8], "little")
    return saves if magic == RECORD_MAGIC else None


def diag_rows(run_dir):
    path = os.path.join(run_dir, "saves", "netplay", "net_diag.jsonl")
    with open(path) as f:
        rows = [json.loads(line) for line in f if line.strip()]
    return [r for r in rows if r.get("type") != "summary"]


def longest_still(rows):
    """The longest wall time (ms) the diagnostics lines (twice a second) show the tick standing
    still while running: the rollback driver keeps the session's own stall counters at 0."""
    longest, since = 0, None
    for prev, row in zip(rows, rows[1:]):
        if row["running"] and row["sim_tick"] == prev["sim_tick"]:
            since = prev["t_ms"] if since is None else since
            longest = max(longest, row["t_ms"] - since)
        else:
            since = None
    return longest


def wait_text(path, text, timeout, proc=None):
    """Seconds until text shows in the growing file, or None."""
    t0 = time.monotonic()
    while time.monotonic() - t0 < timeout:
        with open(path, errors="replace") as f:
            if text in f.read():
                return time.monotonic() - t0
        if proc is not None and proc.poll() is not None:
            with open(path, errors="replace") as f:
                return time.monotonic() - t0 if text in f.read() else None
        time.sleep(0.01)
    return None


def play(lab, corvane, disc, work, mode, loss, seconds, delay):
    na, nb = lab.namespace("npda"), lab.namespace("npdb")
    hub = lab.bridge("npdh")
    lab.attach(na, hub, "192.168.91.1/24", delay_ms=50, jitter_ms=50)
    lab.attach(nb, hub, "192.168.91.2/24")
    lab.loss(na, loss)
    lab.loss(nb, loss)
    binds = ("192.168.91.1:7777", "192.168.91.2:7777")
    ticks = int(seconds * 250) + 4000  # beyond what an unpaced headless peer reaches
    procs, dirs, own_cards = [], [], None
    for slot, ns in ((0, na), (1, nb)):
        d = os.path.join(work, "run%d" % slot)
        os.makedirs(os.path.join(d, "cards"), exist_ok=True)
        dirs.append(d)
        if slot == 1:
            # The guest's own cards, which a match must leave alone.
            own_cards = [b"MC" + bytes((i * k) & 0xFF for i in range(CARD - 2)) for k in (7, 13)]
            for n, data in enumerate(own_cards):
                with open(os.path.join(d, "cards", "card%d.mcd" % (n + 1)), "wb") as f:
                    f.write(data)
        script = os.path.join(d, "pads.txt")
        pad_script(script, slot, ticks)
        env = dict(os.environ, PSX_TEST_PAD_SCRIPT=script, PSX_NET_DIAG="1", **MODE_ENV[mode])
        argv = ["ip", "netns", "exec", ns, corvane, "--headless", "--disc", disc, "--netplay", "--net-slot",
                str(slot), "--net-delay", str(delay), "--net-bind", binds[slot], "--net-peer",
                binds[1 - slot], "--memcard-dir", os.path.join(d, "cards")]
        with open(os.path.join(d, "out.log"), "w") as out, open(os.path.join(d, "err.log"), "w") as err:
            procs.append(subprocess.Popen(argv, cwd=d, env=env, stdout=out, stderr=err))
    try:
        t0 = time.monotonic()
        while time.monotonic() - t0 < seconds:
            if any(p.poll() is not None for p in procs):
                break
            time.sleep(0.2)
        played = time.monotonic() - t0
        early = [p.poll() for p in procs]
        kill_ms = time.monotonic() * 1000  # the diagnostics lines' clock (CLOCK_MONOTONIC)
        procs[1].send_signal(signal.SIGKILL)
        procs[1].wait()
        ended = wait_text(os.path.join(dirs[0], "err.log"), ENDED, 30, procs[0])
        try:
            procs[0].wait(timeout=30)
        except subprocess.TimeoutExpired:
            pass
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
                p.wait()
    logs = [[open(os.path.join(d, n), errors="replace").read() for n in ("out.log", "err.log")] for d in dirs]
    return dirs, logs, own_cards, early, played, kill_ms, ended, procs[0].returncode


def settled_digests(err):
    return {int(t): rest for t, rest in LIVE_DIG.findall(err)}


def check(mode, dirs, logs, own_cards, early, played, kill_ms, ended, status0):
    (out0, err0), (out1, err1) = logs
    if early != [None, None]:
        fail("a peer ended during play (statuses %s)" % early, out0, err0, out1, err1)
    if ended is None or status0 != 0:
        fail("slot 0 after the kill: status %s, end sentence %s" % (status0, ended is not None), out0, err0)
    if ended * 1000 > LIVENESS_MS + POLL_SLACK_MS:
        fail("slot 0 reported the end %.2f s after the kill" % ended, err0)
    report = json.load(open(os.path.join(dirs[0], "psx_last_run_report.json")))
    if report.get("exit_origin") != "netplay_peer_disconnect":
        fail("slot 0's run report: %s" % {k: report.get(k) for k in ("reason", "exit_origin", "frame")})

    digs = [settled_digests(e) for e in (err0, err1)]
    if not digs[0] or not digs[1]:
        fail("no digest lines", err0, err1)
    last = min(max(digs[0]), max(digs[1])) - 256
    common = [t for t in range(32, last + 1, 32) if t in digs[0] and t in digs[1]]
    apart = [t for t in common if digs[0][t] != digs[1][t]]
    if apart:
        fail("digests apart at ticks %s" % apart[:10], err0, err1)
    if len(common) < last // 32 - 2:
        fail("%d digest lines in common through tick %d" % (len(common), last), err0, err1)

    figures = []
    for slot, (run_dir, (out, err)) in enumerate(zip(dirs, logs)):
        rows = diag_rows(run_dir)
        run_rows = [r for r in rows if r["running"]]
        if not run_rows:
            fail("slot %d: no running diagnostics line" % slot, err)
        # From the first frame on: before it the cards and the content agreement are settled.
        before_kill = [r for r in rows if r["t_ms"] < kill_ms and r["sim_tick"] > 0]
        still = longest_still(before_kill)
        stall = max([r["stall_max_ms"] for r in before_kill] + [0])
        # The same span for the barrier's own lines (one per 2 s of a wait): the start-up's
        # linking, card upload and content agreement before the first tick are bounded by the
        # link stall, and a loaded machine may take them past 2 s.
        waits = [line for line, sim in WAITING.findall(err) if int(sim) > 0]
        episodes = len(set(EPISODE.findall(err)))
        aborts = len(ABORT.findall(err))
        replayed = len(re.findall(r"^corvane: rb finish_frame sim=", err, re.M))
        if max(still, stall) >= LIVENESS_MS or waits:
            fail("slot %d: an admission stall of %d ms (the tick standing still %d ms), %s" % (
                slot, stall, still, waits[:3]), err)
        live = [r for r in before_kill if r["running"]]
        ticks = live[-1]["sim_tick"]
        span = max((live[-1]["t_ms"] - live[0]["t_ms"]) / 1000.0, 1.0)
        figures.append({"slot": slot, "ticks": ticks, "seconds": span,
                        "fps": (ticks - live[0]["sim_tick"]) / span, "episodes": episodes,
                        "episodes_per_min": episodes / (span / 60), "aborts": aborts,
                        "aborted_pct": 100.0 * aborts / episodes if episodes else 0.0,
                        "replayed_ticks_per_s": replayed / span, "stall_max_ms": stall, "still_ms": still})
        if mode == "rollback" and (episodes < 3 or aborts * 4 > episodes + 8):
            fail("slot %d: %d episodes, %d aborted" % (slot, episodes, aborts), err)
    cards = [open(os.path.join(dirs[0], "cards", "card%d.mcd" % n), "rb").read() for n in (1, 2)]
    saves = [int(n) for n in SAVED.findall(out0)]
    if not all(card_ok(c) for c in cards) or not saves or card_saves(cards[0]) != saves[-1]:
        fail("slot 0's cards: whole %s, record %s, last save printed %s" % (
            [card_ok(c) for c in cards], card_saves(cards[0]), saves[-1:]), out0)
    for n, data in enumerate(own_cards):
        if open(os.path.join(dirs[1], "cards", "card%d.mcd" % (n + 1)), "rb").read() != data:
            fail("slot 1's own card %d changed" % (n + 1))
    return figures, len(common), saves[-1]


def main():
    corvane, disc, work, mode, loss, seconds = sys.argv[1:7]
    loss, seconds = int(loss), float(seconds)
    if mode not in DELAY:
        raise SystemExit("unknown mode " + mode)
    delay = int(sys.argv[7]) if len(sys.argv) > 7 else DELAY[mode]
    # Two real-time players and the link's shapers run beside a full test run: at a higher
    # priority (inherited by all of them), so the end after the kill, timed against the
    # liveness limit, measures the players and not the machine's load.
    if os.geteuid() == 0:
        os.nice(-10)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    with netns.Lab() as lab:
        result = play(lab, os.path.abspath(corvane), os.path.abspath(disc), work, mode, loss, seconds, delay)
    figures, common, saves = check(mode, *result)
    print("%s mode, input delay %d, %d %% loss, 50 +/- 50 ms each way, %.0f s: %d equal digest lines, %d saves on "
          "the card, the end reported %.2f s after the kill" % (mode, delay, loss, result[4], common, saves, result[6]))
    for f in figures:
        print("figures " + " ".join("%s=%s" % (k, ("%.2f" % v) if isinstance(v, float) else v) for k, v in f.items()))


if __name__ == "__main__":
    main()
