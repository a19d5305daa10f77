#!/usr/bin/env python3
"""A debug client of ours against psx-run --debug-port running debug_disc_loop.exe with a
multi-disc set: the BIN/cue test disc mounted, a chdman CHD of another disc second and a path
that cannot be opened third. The drive's last sector must be the mounted image's sector 16
(read back from the .iso with plain file reads, as dd would), the DMA log must list the
transfers, a swap to the missing image must answer ok false while the guest goes on reading the
first disc, and a swap to the CHD must make the guest read the second disc after the lid cycle.
Then the demo disc boots on its own: once its clip has played, the decoder's state shows a
96 x 96 frame (36 macroblocks) and the GTE the screen offsets the demo loaded.
usage: debug_disc_check.py PSX_RUN PROGRAM.exe FIRST.cue FIRST.iso SECOND.chd SECOND.iso DEMO.cue"""
import subprocess
import sys
import time

from debug_wire import check, failures, free_port, request


def sector(iso, lba):
    with open(iso, "rb") as f:
        f.seek(lba * 2048)
        return f.read(2048)


def wait_for_sector(port, want, what, seconds=120):
    """Polls the drive's last sector until it holds want: whether it came."""
    end = time.time() + seconds
    while time.time() < end:
        r = request(port, {"cmd": "cdrom_sector_dump", "id": 1, "len": 2048})
        if r["ok"] and bytes.fromhex(r["hex"]) == want:
            return True
        time.sleep(0.2)
    check(False, what)
    return False



def wait_for(port, cmd, good, what, seconds=120):
    """Polls a command until good(reply) holds: the last reply."""
    end = time.time() + seconds
    while True:
        r = request(port, {"cmd": cmd, "id": 1})
        if good(r) or time.time() > end:
            check(good(r), "%s: %r" % (what, r))
            return r
        time.sleep(0.2)


def demo(psx_run, disc):
    port = free_port()
    proc = subprocess.Popen([psx_run, "--debug-port", str(port), "--disc", disc], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    try:
        proc.stdout.readline()
        m = wait_for(port, "mdec_state", lambda r: r["decode_macroblocks"] > 0, "the clip decoded")
        check(m["decode_macroblocks"] == 36 and m["busy"] == 0 and m["dma_in_words"] > 0,
              "a 96 x 96 frame decoded: %r" % m)
        wait_for(port, "gte_state", lambda r: r["gte_ctrl"][24:27] == ["0x00A00000", "0x00780000", "0x00000140"],
                 "the demo's screen offsets and projection distance")
    finally:
        proc.kill()
        proc.communicate(timeout=60)


def main():
    psx_run, program, first, first_iso, second, second_iso, demo_disc = sys.argv[1:8]
    port = free_port()
    missing = "/nonexistent/disc 3.cue"
    proc = subprocess.Popen([psx_run, "--debug-port", str(port), "--disc", first, "--disc", second,
                             "--disc", missing, program], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        line = proc.stdout.readline()
        check(line == b"corvane: debug server LISTENING on 127.0.0.1:%d\n" % port, "listening line %r" % line)
        one, two = sector(first_iso, 16), sector(second_iso, 16)
        check(one != two, "the two discs' descriptors differ")
        wait_for_sector(port, one, "the guest reads the first disc's sector 16")
        log = request(port, {"cmd": "cd_read_log", "id": 2, "lba_lo": 16, "lba_hi": 16})
        check(log["count"] >= 1 and log["entries"] and all(e["lba"] == 16 and e["size"] == 2048
                                                            for e in log["entries"]), "DMA log: %r" % log)
        r = request(port, {"cmd": "disc_select", "id": 3})
        check(r["ok"] is True and r["count"] == 3 and r["selected"] == 1 and r["discs"][2] == missing,
              "roster report: %r" % r)
        r = request(port, {"cmd": "disc_select", "id": 4, "n": 3})
        check(r["ok"] is False and r["selected"] == 1 and r["has_disc"] is True, "missing image refused: %r" % r)
        request(port, {"cmd": "cdrom_sector_history_clear", "id": 5})
        time.sleep(1)
        h = request(port, {"cmd": "cdrom_sector_history", "id": 6, "count": 4})
        check(h["total"] > 0 and all(e["lba"] == 16 for e in h["entries"]), "the guest goes on reading: %r" % h)
        wait_for_sector(port, one, "still the first disc after the refused swap", 30)
        r = request(port, {"cmd": "disc_select", "id": 7, "n": 2})
        check(r["ok"] is True and r["selected"] == 2 and r["sectors"] > 0, "swap to the CHD: %r" % r)
        wait_for_sector(port, two, "the guest reads the second disc after the lid cycle")
        check(request(port, {"cmd": "cdrom_instant_rate", "id": 8, "n": 10000})["instant_max_per_frame"] == 4096,
              "instant rate clamped")
        before = request(port, {"cmd": "turbo_loads", "id": 9})["enabled"]
        check(request(port, {"cmd": "turbo_loads", "id": 10, "n": 2})["enabled"] == before, "turbo_loads 2")
    finally:
        # The guest's printed lines stay in psx-run's pipe buffer when it is killed: the
        # drive's delivered sectors above are what show which disc the guest read.
        proc.kill()
        proc.communicate(timeout=60)
    demo(psx_run, demo_disc)
    if failures:
        sys.exit("%d failures" % len(failures))
    print("debug disc checks passed")


if __name__ == "__main__":
    main()
