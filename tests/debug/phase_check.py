#!/usr/bin/env python3
"""The phase sampler's shares on real runs of psx-run-phase (psx-run with the workload's
translation and the sampler's totals printed at exit, for the run and for the guest program
alone): a program the translation was not made from runs interpreted and the samples say so;
the workload runs translated and the samples say that. The shares are read over the guest's
own samples (from its entry until the scheduler returns): the sampler runs on wall-clock time,
and the runtime's start-up and shutdown around a short guest take a share that moves with the
machine's load.
usage: phase_check.py PSX_RUN_PHASE GUEST_DIR"""
import os
import re
import socket
import subprocess
import sys


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def shares(runner, program, *extra):
    run = subprocess.run([runner, "--debug-port", str(free_port())] + list(extra) + [program],
                         capture_output=True, text=True, timeout=300)
    found = {}
    for what in ("run", "guest"):
        m = re.search(r"phase %s samples (\d+) interpreter (\d+) translated (\d+)" % what, run.stderr)
        if not m:
            sys.exit("no phase %s line from %s: %r" % (what, program, run.stderr[-400:]))
        found[what] = [int(x) for x in m.groups()]
        print("%s, %s: %d samples, %d interpreter, %d translated" % ((os.path.basename(program), what) +
                                                                     tuple(found[what])))
    total, interp, static = found["guest"]
    if total < 100:
        sys.exit("too few samples (%d) to read a share" % total)
    return interp / total, static / total


def main():
    runner, guest = sys.argv[1:3]
    interp, static = shares(runner, os.path.join(guest, "debug_loop.exe"), "--max-cycles", "80000000")
    if interp < 0.7 or static > 0.05:
        sys.exit("interpreted run: interpreter %.2f, translated %.2f" % (interp, static))
    interp, static = shares(runner, os.path.join(guest, "workload.exe"))
    if static < 0.7 or interp > 0.1:
        sys.exit("translated run: interpreter %.2f, translated %.2f" % (interp, static))
    print("phase shares follow the runs")


if __name__ == "__main__":
    main()
