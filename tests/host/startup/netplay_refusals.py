#!/usr/bin/env python3
"""Command-line matches that must be refused or ended with their own reason, each as two (or
three) headless corvane processes on loopback playing the netplay_pads disc (netplay_play.py's
peers and reference):

  portbusy  a third corvane binding the port of slot 0 while the match runs: its start fails at
            once with the in-use sentence (status 1), and the match plays on to equal checksums
  forger    before the guest starts, a stranger's socket sends the host HELLO and READY of
            slot 1 with the default session word, again and again: the host, which was given
            its guest's address, ignores them and plays the match with the guest
  session   the peers started with session numbers 1 and 2: both end within a few seconds with
            the session sentence, status 0, and no line speaks of a lobby
  disc      the guest boots another disc: both report the content mismatch and end with the
            content sentence within a few seconds
  ice       PSX_NET_TRANSPORT=ice without a lobby: the start is refused at once (status 1) with
            the no-signalling sentence, and no peer is waited for

Usage: netplay_refusals.py CORVANE BIOS_ROM NETPLAY_PADS_EXE NATIVE WORK_DIR CASE"""
import os
import socket
import subprocess
import sys
import time

from disc_tree import make_tree
from netplay_play import expected, fail, match_setup, peer, stop, sums

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "netplay", "lib"))
from proto_model import TAG, enc_hello, enc_plain  # noqa: E402  (the datagram format's reference model)


def hello(session, slot, players=2, delay=2):
    return enc_hello({"tag": TAG, "session": session, "slot": slot, "player_count": players, "input_delay": delay})


def ready(session, slot):
    return enc_plain(2)({"tag": TAG, "session": session, "slot": slot})


def play_and_check(procs, want, label, extra=""):
    outs = [p.communicate(timeout=300) for p in procs]
    for i, (p, (out, err)) in enumerate(zip(procs, outs)):
        if sums(out) != want or p.returncode != 0:
            fail("%s: slot %d status %d, checksums %s" % (label, i, p.returncode, sums(out)[-3:]), out, err)
    print("%s: both peers played %d equal checksums%s" % (label, len(want), extra))
    return outs


def ended(p, sentence, within, label):
    t = time.time()
    out, err = p.communicate(timeout=within + 60)
    waited = time.time() - t
    if p.returncode != 0 or ("corvane: " + sentence) not in err:
        fail("%s: status %d without the sentence %r" % (label, p.returncode, sentence), out, err)
    if "returning to lobby" in out + err or waited > within:
        fail("%s: a lobby named, or %.1f s waited" % (label, waited), out, err)
    return out, err, waited


def main():
    corvane, bios, exe, native, work, case = sys.argv[1:7]
    program, iso, s0, s1, p0s, p1s, a, b, bind0, bind1 = match_setup(corvane, bios, exe, work)
    procs = []
    try:
        if case == "portbusy":
            want = expected(native, s0, s1)
            procs = [peer(program, iso, work, 0, bind0, bind1, p0s), peer(program, iso, work, 1, bind1, bind0, p1s)]
            time.sleep(3)  # both bound and linking or playing
            taker = peer(program, iso, os.path.join(work, "taker"), 0, bind0, bind1, p0s)
            out, err = taker.communicate(timeout=60)
            sentence = ("Netplay could not open UDP port %d on 127.0.0.1 (system error 98). Another program or the "
                        "operating system holds that port." % a)
            if taker.returncode != 1 or sentence not in err:
                fail("the second binder: status %d without the in-use sentence" % taker.returncode, out, err)
            play_and_check(procs, want, "portbusy", "; the second binder was refused")
        elif case == "forger":
            want = expected(native, s0, s1)
            forger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            forger.bind(("127.0.0.1", 0))
            host = peer(program, iso, work, 0, bind0, bind1, p0s)
            procs = [host]
            for _ in range(30):  # 3 s of forged greetings before the guest exists
                forger.sendto(hello(1, 1), ("127.0.0.1", a))
                forger.sendto(ready(1, 1), ("127.0.0.1", a))
                time.sleep(0.1)
            procs.append(peer(program, iso, work, 1, bind1, bind0, p1s))
            for _ in range(10):
                forger.sendto(hello(1, 1), ("127.0.0.1", a))
                time.sleep(0.1)
            heard = b""
            forger.setblocking(False)
            try:
                heard = forger.recv(2048)
            except BlockingIOError:
                pass
            forger.close()
            play_and_check(procs, want, "forger", "; the stranger heard %d bytes" % len(heard))
            if heard:
                fail("the host answered the stranger")
        elif case == "session":
            procs = [peer(program, iso, work, 0, bind0, bind1, p0s, extra_args=("--net-session-id", "1")),
                     peer(program, iso, work, 1, bind1, bind0, p1s, extra_args=("--net-session-id", "2"))]
            sentence = "The match ended: the other player started with a different session number."
            for slot, p in enumerate(procs):
                out, err, waited = ended(p, sentence, 15, "session slot %d" % slot)
                if "ending the match" not in err:
                    fail("session slot %d: no end line" % slot, err)
                print("session: slot %d ended with the session sentence after %.1f s" % (slot, waited))
        elif case == "disc":
            other = os.path.join(work, "other")
            pad = os.path.join(work, "pad_files")
            os.makedirs(pad, exist_ok=True)
            with open(os.path.join(pad, "EXTRA.BIN"), "wb") as f:
                f.write(b"\x5a" * (300 * 2048))
            _, other_iso = make_tree(corvane, bios, exe, other, "other.iso", files=pad)
            procs = [peer(program, iso, work, 0, bind0, bind1, p0s), peer(program, other_iso, work, 1, bind1, bind0, p1s)]
            sentence = "The match ended: the players' games differ (another disc, or other mods or options)."
            for slot, p in enumerate(procs):
                out, err, waited = ended(p, sentence, 20, "disc slot %d" % slot)
                if "corvane: LAN content differs between peers" not in err + out or sums(out):
                    fail("disc slot %d: no mismatch report, or the program ran" % slot, out, err)
                print("disc: slot %d ended with the content sentence after %.1f s" % (slot, waited))
        elif case == "ice":
            t = time.time()
            # STUN alone allowed, so the start would go on to wait for signals that never come.
            p = peer(program, iso, work, 0, bind0, "", p0s, {"PSX_NET_TRANSPORT": "ice", "PSX_NET_ALLOW_STUN_ONLY": "1"})
            out, err = p.communicate(timeout=60)
            waited = time.time() - t
            sentence = ("Netplay could not start: an ICE connection is set up through a lobby, and this match has "
                        "none.")
            if p.returncode != 1 or sentence not in err or "linking" in err or waited > 30:
                fail("ice: status %d after %.1f s" % (p.returncode, waited), out, err)
            print("ice: refused at start with status 1 after %.1f s" % waited)
        else:
            raise SystemExit("unknown case " + case)
    finally:
        stop(procs)


if __name__ == "__main__":
    main()
