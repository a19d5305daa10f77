#!/usr/bin/env python3
"""An independent reader of the launcher's "name=value" line files (the two-device bindings
file and the runner preferences): every line that is not empty or a "#" or ";" comment and
holds "=" gives name -> value, a later line of a name winning. Printed as one JSON list of
objects, one per file. Bytes that are not UTF-8 fail the read.
usage: line_reader.py FILE...
"""
import json
import sys


def read(path):
    out = {}
    with open(path, encoding="utf-8", newline="") as f:
        for raw in f.read().split("\n"):
            line = raw.rstrip("\r").strip(" \t")
            if not line or line[0] in "#;" or "=" not in line:
                continue
            name, value = line.split("=", 1)
            out[name.rstrip(" \t")] = value.strip(" \t")
    return out


print(json.dumps([read(p) for p in sys.argv[1:]]))
