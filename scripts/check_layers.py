#!/usr/bin/env python3
"""Include-layer check: every #include "..." in a library folder must stay inside that folder or
reach a folder its CMakeLists.txt names in USES. Run by CTest as
    check_layers.py SOURCE_DIR BUILD_DIR/corvane_layers.json
where the JSON (written by CMake at configure time) maps each library folder to its declared
uses. A file belongs to the deepest library folder holding it (bios/rom/ is part of bios/).
tests/, fuzz/, bench/, app/ and tools/ are no library's and may include anything."""
import json
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCE_EXT = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc")


def owner(path, folders):
    """The deepest library folder holding path (a repository-relative file path), or None."""
    d = os.path.dirname(path)
    while d:
        if d in folders:
            return d
        d = os.path.dirname(d)
    return None


def main():
    root, layers = sys.argv[1], sys.argv[2]
    with open(layers, encoding="utf-8") as f:
        uses = {k: set(v) for k, v in json.load(f)["uses"].items()}
    errors = []
    seen = set()
    for folder in sorted(uses):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, folder)):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SOURCE_EXT):
                    continue
                rel = os.path.relpath(os.path.join(dirpath, name), root)
                if rel in seen:
                    continue
                seen.add(rel)
                src = owner(rel, uses)
                with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                    for line_no, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        if not os.path.exists(os.path.join(root, target)):
                            # A path relative to the including file stays in its folder.
                            if os.path.exists(os.path.join(os.path.dirname(os.path.join(root, rel)), target)):
                                continue
                            errors.append(f"{rel}:{line_no}: includes \"{target}\", which is no file of the "
                                          "repository (includes are written from the repository root)")
                            continue
                        dst = owner(os.path.normpath(target), uses)
                        if dst == src:
                            continue
                        if dst is None:
                            errors.append(f"{rel}:{line_no}: {src} includes \"{target}\", which belongs to "
                                          "no library")
                        elif dst not in uses[src]:
                            errors.append(f"{rel}:{line_no}: {src} includes \"{target}\" of {dst}, but "
                                          f"{src}/CMakeLists.txt does not name {dst} in USES")
    for e in errors:
        print(e)
    if errors:
        print(f"{len(errors)} include(s) outside the declared layers")
        return 1
    print(f"{len(seen)} files of {len(uses)} libraries include only what their libraries declare")
    return 0


if __name__ == "__main__":
    sys.exit(main())
