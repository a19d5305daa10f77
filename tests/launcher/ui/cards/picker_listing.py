"""What the built-in file browser lists for a folder, by Python's os.scandir and fnmatch.

usage: picker_listing.py FOLDER KIND [PATTERN...]
Prints one line per entry, "D path" for a folder and "F path" for a file, folders first, each
group by file name compared byte by byte after ASCII lower-casing (a prefix first). Links are
followed; entries whose status cannot be read are left out. KIND 2 lists folders only. A
pattern that is empty, "*" or "*.*" takes any file; the others are matched case-insensitively.
Exit status 3 when the folder cannot be opened.
"""
import fnmatch
import os
import sys


def ascii_lower(b):
    return bytes(c + 32 if 65 <= c <= 90 else c for c in b)


def matches(name, patterns):
    if not patterns:
        return True
    low = ascii_lower(os.fsencode(name)).decode("utf-8", "surrogateescape")
    for p in patterns:
        p = ascii_lower(p.encode()).decode()
        if p in ("", "*", "*.*") or fnmatch.fnmatchcase(low, p):
            return True
    return False


def main():
    folder, kind, patterns = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    try:
        it = list(os.scandir(folder))
    except OSError:
        sys.exit(3)
    rows = []
    for e in it:
        try:
            is_dir = e.is_dir(follow_symlinks=True)
            is_file = e.is_file(follow_symlinks=True)
        except OSError:
            continue
        if is_dir:
            rows.append((0, ascii_lower(os.fsencode(e.name)), "D", e.path))
        elif kind != 2 and is_file and matches(e.name, patterns):
            rows.append((1, ascii_lower(os.fsencode(e.name)), "F", e.path))
    rows.sort(key=lambda r: (r[0], r[1]))
    for r in rows:
        print(r[2], r[3])


main()
