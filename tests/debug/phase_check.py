#!/usr/bin/env python3
"""The phase sampler's shares on real runs of psx-run-phase (psx-run with the workload's
translation and a line of the sampler's totals at exit): a program the translation was not
made from runs interpreted and the samples say so; the workload runs translated and the
samples say that.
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
    m = re.search(r"phase samples (\d+) interpreter (\d+) translated (\d+)", run.stderr)
    if not m:
        sys.exit("no phase line from %s: %r" % (program, run.stderr[-400:]))
    total, interp, static = (int(x) for x in m.groups())
    print("%s: %d samples, %d interpreter, %d translated" % (os.path.basename(program), total, interp, static))
    if total < 100:
        sys.exit("too few samples (%d) to read a share" % total)
    return interp / total, static / total


def main():
    runner, guest = sys.argv[1:3]
    interp, static = shares(runner, os.path.join(guest, "debug_loop.exe"), "--max-cycles", "80000000")
    if interp < 0.7 or static > 0.05:
        sys.exit("interpreted run: interpreter %.2f, translated %.2f" % (interp, static))
    # The workload is short: the runtime's own start-up and hand-offs are a third of its samples,
    # and faster translated code makes that third larger. The guest's own time must be
    # translated code, and that must still be most of the run.
    interp, static = shares(runner, os.path.join(guest, "workload.exe"))
    if static < 0.5 or static < 0.9 * (static + interp) or interp > 0.1:
        sys.exit("translated run: interpreter %.2f, translated %.2f" % (interp, static))
    print("phase shares follow the runs")


if __name__ == "__main__":
    main()
