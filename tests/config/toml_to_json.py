#!/usr/bin/env python3
"""Reads one TOML file with Python's tomllib and prints it as JSON (keys sorted), so the
writer tests compare what an independent parser sees with what they expect."""
import json
import sys
import tomllib

with open(sys.argv[1], "rb") as f:
    print(json.dumps(tomllib.load(f), sort_keys=True))
