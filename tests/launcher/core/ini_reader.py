#!/usr/bin/env python3
"""An independent reader of the launcher's binding files: each file as Python's configparser
reads it (keys as written, "#" and ";" comment lines, no interpolation), printed as one JSON
list of objects section -> key -> value. --lenient allows a key twice in a section (the
first wins), as a user's own lines may.
usage: ini_reader.py [--lenient] FILE...
"""
import configparser
import json
import sys


def read(path, strict):
    parser = configparser.ConfigParser(comment_prefixes=("#", ";"), interpolation=None, strict=strict)
    parser.optionxform = str
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    return {name: dict(parser[name]) for name in parser.sections()}


args = sys.argv[1:]
strict = True
if args and args[0] == "--lenient":
    strict = False
    args = args[1:]
print(json.dumps([read(p, strict) for p in args]))
