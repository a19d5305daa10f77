#!/usr/bin/env python3
"""The lobby rematch loop under valgrind: corvane, linked into a folder of its own with the
project BIOS beside it, boots a disc made here (xorriso, SYSTEM.CNF naming the boot_run
guest program) for twenty scripted lobby matches of two frames each, headless, then the
launcher is closed. Valgrind must find no memory error and no definitely lost block, and the
run must end with status 0 after twenty rematches.

Usage: rematch_valgrind.py CORVANE BIOS_ROM BOOT_RUN_EXE WORK_DIR"""
import os
import subprocess
import sys

from disc_tree import make_tree


def main():
    corvane, bios, exe, work = sys.argv[1:5]
    program, iso = make_tree(corvane, bios, exe, work)
    env = dict(os.environ, PSX_TEST_LOBBY_MATCH="1", PSX_TEST_LOBBY_FRAMES="2",
               PSX_TEST_LAUNCHER_RESULTS=",".join(["0"] * 20))
    supp = os.path.join(os.path.dirname(os.path.abspath(__file__)), "valgrind.supp")
    r = subprocess.run(["valgrind", "--error-exitcode=99", "--suppressions=" + supp, "--leak-check=full", "--errors-for-leak-kinds=definite",
                        "--show-leak-kinds=definite", program, "--headless", "--disc", iso],
                       cwd=work, env=env, capture_output=True, text=True, timeout=600)
    rematches = r.stdout.count(" (rematch)\n")
    if r.returncode != 0 or rematches != 20:
        sys.stderr.write(r.stdout[-4000:] + r.stderr[-8000:])
        raise SystemExit("status %d after %d rematches" % (r.returncode, rematches))
    print("20 rematches under valgrind, no error and no definite leak")


if __name__ == "__main__":
    main()
