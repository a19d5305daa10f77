#!/usr/bin/env python3
"""Parses a diagnostic file with Python's json (strictly: no NaN, no duplicate keys, UTF-8)
and writes it back as ASCII JSON on standard output, for the C++ tests to query.
usage: json_roundtrip.py FILE"""
import json
import sys


def no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError("duplicate keys: %r" % keys)
    return dict(pairs)


def refuse_constant(name):
    raise ValueError("not JSON: " + name)


with open(sys.argv[1], "rb") as f:
    text = f.read().decode("utf-8")
doc = json.loads(text, object_pairs_hook=no_duplicates, parse_constant=refuse_constant)
sys.stdout.write(json.dumps(doc, ensure_ascii=True))
