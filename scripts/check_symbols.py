#!/usr/bin/env python3
"""Fails when one global symbol is defined in two objects of the runtime libraries.

Static archives let the linker take whichever definition it meets first, so a stand-in
left beside the real implementation could silently win; this check makes that an error.
usage: check_symbols.py NM LIB.a [LIB.a ...]
"""
import subprocess
import sys


def main():
    nm, libs = sys.argv[1], sys.argv[2:]
    where = {}
    for lib in libs:
        out = subprocess.run([nm, "--defined-only", "-g", "-A", lib], capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            parts = line.split()
            if len(parts) < 3:
                continue
            kind, name = parts[-2], parts[-1]
            # Weak, common and unique (inline/template) definitions may repeat.
            if kind in ("W", "V", "w", "v", "u", "C"):
                continue
            where.setdefault(name, []).append(parts[0].rstrip(":"))
    dups = {n: w for n, w in where.items() if len(w) > 1}
    for name, objs in sorted(dups.items()):
        print(f"duplicate definition of {name}: {', '.join(objs)}")
    if dups:
        return 1
    print(f"{len(where)} symbols, no duplicates")
    return 0


if __name__ == "__main__":
    sys.exit(main())
