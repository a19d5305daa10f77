#!/usr/bin/env python3
"""Prints the folder name of every game.toml under the given folder that Python's tomllib
refuses, one per line, so the loader tests can tell a broken fixture from a loader fault."""
import pathlib
import sys
import tomllib

for path in sorted(pathlib.Path(sys.argv[1]).rglob("*.toml")):
    if not path.is_file():
        continue
    try:
        with open(path, "rb") as f:
            tomllib.load(f)
    except (tomllib.TOMLDecodeError, UnicodeDecodeError):
        print(path.parent.name)
