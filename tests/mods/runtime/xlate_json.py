#!/usr/bin/env python3
# Reads each debug report named on the command line with Python's json module (strictly: no
# constants such as NaN) and prints them back as one JSON array, so the test sees the report
# as an independent reader parsed it.
import json
import sys


def refuse(name):
    raise ValueError("not JSON: " + name)


docs = []
for path in sys.argv[1:]:
    with open(path, "rb") as f:
        docs.append(json.loads(f.read().decode("utf-8"), parse_constant=refuse))
print(json.dumps(docs))
