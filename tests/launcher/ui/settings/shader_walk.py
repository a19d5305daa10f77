"""The shader presets a folder holds, found with os.walk, for the launcher's preset scan tests.

usage: shader_walk.py ROOT
Prints one "name<TAB>path" line per preset: every regular file (a link to one counts; links to folders
are not followed) whose extension is .glsl or .glslp in any case, none under a folder or named
with a leading '.' or '_'; the name is the path under ROOT without its extension, '_', '-' and
'/' as spaces, each word's first character upper-cased; sorted by the name's bytes.
"""
import os
import sys

root = sys.argv[1]
found = []
for folder, dirs, files in os.walk(root):
    for f in files:
        full = os.path.join(folder, f)
        if not os.path.isfile(full):
            continue
        if os.path.splitext(f)[1].lower() not in (".glsl", ".glslp"):
            continue
        rel = os.path.relpath(full, root)
        if any(part[:1] in (".", "_") for part in rel.split(os.sep)):
            continue
        stem = os.path.splitext(rel)[0].replace(os.sep, "/")
        words = "".join(" " if c in "_-/" else c for c in stem)
        name = "".join(c.upper() if (i == 0 or words[i - 1].isspace()) and not c.isspace() else c
                       for i, c in enumerate(words))
        found.append([name, full])  # a backslash in a POSIX name is part of the name
found.sort(key=lambda e: e[0].encode())
for name, path in found:
    print(name + "\t" + path)
