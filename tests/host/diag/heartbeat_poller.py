#!/usr/bin/env python3
"""Reads FOLDER/psx_freeze_heartbeat.json as fast as it can for SECONDS while the watchdog
rewrites it, and reports {"reads": parsed reads, "failures": reads that did not parse,
"missing": reads before the file existed} on standard output.
usage: heartbeat_poller.py FOLDER SECONDS"""
import json
import os
import sys
import time

path = os.path.join(sys.argv[1], "psx_freeze_heartbeat.json")
end = time.monotonic() + float(sys.argv[2])
reads = failures = missing = 0
while time.monotonic() < end:
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        missing += 1
        continue
    try:
        json.loads(data.decode("utf-8"))
        reads += 1
    except ValueError:
        failures += 1
print(json.dumps({"reads": reads, "failures": failures, "missing": missing}))
