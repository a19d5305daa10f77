#!/usr/bin/env python3
"""The game build's switch at configure time: scratch trees configured from the source with a
game program named by CORVANE_GAME_ELF and no other switch, with it and CORVANE_COOP=OFF,
without it (the demo build) and without it with CORVANE_COOP=ON; corvane's link line in each
generated build.ninja names the co-op layer's and the diagnostics plugin's registrations
exactly where the switch is on.
usage: game_build_check.py SOURCE_DIR GAME.elf OUT_DIR"""
import os
import re
import shutil
import subprocess
import sys

REGISTRATIONS = ("--undefined=velk_coop_registered", "--undefined=velk_diag_registered")


def corvane_link_flags(tree):
    """The LINK_FLAGS line of corvane's link edge in tree's build.ninja, None without the edge."""
    lines = open(os.path.join(tree, "build.ninja")).read().split("\n")
    for i, line in enumerate(lines):
        if re.match(r"build app/corvane: ", line):
            for follow in lines[i + 1:]:
                if not follow.startswith("  "):
                    break
                if follow.strip().startswith("LINK_FLAGS = "):
                    return follow
            return ""
    return None


def main():
    source, elf, out = sys.argv[1:4]
    shutil.rmtree(out, ignore_errors=True)
    failures = []
    cases = [("game", ["-DCORVANE_GAME_ELF=" + elf], True),
             ("game_coop_off", ["-DCORVANE_GAME_ELF=" + elf, "-DCORVANE_COOP=OFF"], False),
             ("demo", [], False),
             ("demo_coop_on", ["-DCORVANE_COOP=ON"], True)]
    for name, options, linked in cases:
        tree = os.path.join(out, name)
        r = subprocess.run(["cmake", "-S", source, "-B", tree, "-G", "Ninja", "-DCORVANE_TESTS=OFF",
                            "-DCORVANE_BENCH=OFF"] + options, capture_output=True, text=True)
        if r.returncode != 0:
            failures.append("%s: configure failed: %s" % (name, r.stderr[-2000:]))
            continue
        flags = corvane_link_flags(tree)
        if flags is None:
            failures.append("%s: no link edge for corvane" % name)
            continue
        for reg in REGISTRATIONS:
            if (reg in flags) != linked:
                failures.append("%s: %s %s corvane's link line" % (name, reg, "missing from" if linked else "on"))
        shutil.rmtree(tree, ignore_errors=True)
    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print("game build switch checks passed")


if __name__ == "__main__":
    main()
