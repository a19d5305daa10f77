#!/usr/bin/env python3
"""An independent reader of machine snapshots, written from the container's layout with
struct and zlib only (never from our C++), for the snapshot tests.

Layout: a 36-byte header of nine little-endian u32 (magic "BXSP", version, BIOS word, entry
word, codegen hash, ABI tag, codegen version, section count, layout word), then that many
sections, each a 16-byte header {u32 id, u32 compressed flag, u64 payload length} and the
payload; a compressed payload is a u32 raw length and one zlib stream.

As a program: snapshot_reader.py FILE prints the snapshot's description as JSON.
"""
import json
import struct
import sys
import zlib

MAGIC = 0x50535842
HEADER = struct.Struct("<9I")
SECTION = struct.Struct("<IIQ")
HEADER_WORDS = ("magic", "version", "bios_word", "entry_word", "codegen_hash", "abi_tag", "codegen_version",
                "section_count", "layout_word")

# The writer's order of ids; 17, 19 and 22 appear only when present.
ORDER = [1, 2, 3, 17, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 14, 18, 21, 20, 19, 22]
# Sections stored plain whatever the flavour (written raw by the container).
ALWAYS_PLAIN = {4, 5, 6, 18, 19, 20}


class Snapshot:
    def __init__(self, data):
        if len(data) < HEADER.size:
            raise ValueError("truncated header")
        self.data = data
        self.header = dict(zip(HEADER_WORDS, HEADER.unpack_from(data, 0)))
        self.sections = []  # dicts: id, flag, length (as stored), offset (of the header), raw (payload)
        at = HEADER.size
        for _ in range(self.header["section_count"]):
            sid, flag, length = SECTION.unpack_from(data, at)
            payload = data[at + SECTION.size: at + SECTION.size + length]
            if len(payload) != length:
                raise ValueError("section %d runs past the end" % sid)
            entry = {"id": sid, "flag": flag, "length": length, "offset": at}
            if flag == 1:
                (announced,) = struct.unpack_from("<I", payload, 0)
                stream = zlib.decompressobj()
                raw = stream.decompress(payload[4:])
                entry["announced"] = announced
                entry["inflated"] = len(raw)
                entry["stream_whole"] = stream.eof and not stream.unused_data
            elif flag == 0:
                raw = payload
            else:
                raise ValueError("flag %d" % flag)
            entry["raw"] = raw
            self.sections.append(entry)
            at += SECTION.size + length
        self.end = at

    def ids(self):
        return [s["id"] for s in self.sections]

    def payload(self, sid):
        for s in self.sections:
            if s["id"] == sid:
                return s["raw"]
        raise KeyError(sid)

    def describe(self):
        return {
            "header": self.header,
            "end": self.end,
            "sections": [{k: v for k, v in s.items() if k != "raw"} for s in self.sections],
        }


def load(path):
    with open(path, "rb") as f:
        return Snapshot(f.read())


if __name__ == "__main__":
    print(json.dumps(load(sys.argv[1]).describe()))
