#!/usr/bin/env python3
"""Independent reader of a resident pack cache file (struct and hashlib): checks the layout,
the file's name and key against the request, the table digest, every blob's digest, the
blobs' 16-byte alignment with zero gaps and the file's exact size. Prints a JSON summary.

Usage: resident_cache_reader.py FILE REQUEST.json   (fingerprint, title, format, strict,
max_file_bytes, files: [[path, size, sha256 or ""]...])
"""
import hashlib
import json
import os
import struct
import sys


def fail(msg):
    sys.exit("cache file: " + msg)


def main():
    path, req = sys.argv[1], json.load(open(sys.argv[2]))
    data = open(path, "rb").read()
    key = hashlib.sha256()
    texts = ["PSXRES01", req["fingerprint"], req["title"], req["format"],
             "%d/%d" % (req["strict"], req["max_file_bytes"])]
    for p, size, sha in req["files"]:
        texts += [p, str(size), sha]
    for t in texts:
        key.update(t.encode("utf-8") + b"\0")
    key = key.digest()
    if os.path.basename(path) != "%s-%s.pack" % (req["format"], key[:16].hex()):
        fail("name %s" % os.path.basename(path))
    magic, version, f, d, b, hkey, s = struct.unpack_from("<8sIIII32sQ", data, 0)
    if magic != b"PSXRES01" or version != 1 or f != len(req["files"]) or hkey != key:
        fail("header %r %d %d" % (magic, version, f))
    t = 20 * f + 28 * d + 48 * b
    if len(data) != 96 + t + s:
        fail("size %d, want %d" % (len(data), 96 + t + s))
    if hashlib.sha256(data[:64 + t]).digest() != data[64 + t:96 + t]:
        fail("table digest")
    area = data[96 + t:]
    files = [list(struct.unpack_from("<5I", data, 64 + 20 * i)) for i in range(f)]
    derived = []
    for i in range(d):
        fi, kind, tag, blob = struct.unpack_from("<II16sI", data, 64 + 20 * f + 28 * i)
        derived.append([fi, kind, tag.hex(), blob])
    blobs, end = [], 0
    for i in range(b):
        off, size, reserved, sha = struct.unpack_from("<QII32s", data, 64 + 20 * f + 28 * d + 48 * i)
        if reserved != 0 or off % 16 != 0:
            fail("blob %d at %d (reserved %d)" % (i, off, reserved))
        if hashlib.sha256(area[off:off + size]).digest() != sha:
            fail("blob %d digest" % i)
        if off < end or any(area[end:off]):
            fail("gap before blob %d" % i)
        end = off + size
        blobs.append([off, size])
    if end != s:
        fail("area of %d bytes ends its last blob at %d" % (s, end))
    for lba, size, stored, stock, blob in files:
        if blobs[blob][1] != stored or stored % 2048 or not 0 <= stored - size < 2048:
            fail("file at %d" % lba)
    print(json.dumps({"files": files, "derived": derived, "blobs": blobs, "data": s}))


main()
