#!/usr/bin/env python3
"""Independent reader of the co-op snapshot record and model of the co-op state digest.

  coop_record.py parse RECORD          prints the record's fields as JSON
  coop_record.py digest STATE.json     prints the digest of the state as a decimal number

The record is read from its field table (little-endian): the bosses and boss-balance parts after the magic,
the core's fields up to the bank tables, the four bank tables, the lifecycle section, the combat
section, the snare part, the private audio part, the other modules' parts being empty here (coop_lifecycle_model.py
reads and models the lifecycle section, coop_combat_model.py the balance and combat parts). The digest is FNV-1a
32-bit over the state in its documented order.
"""
import json
import struct
import sys

import coop_combat_model
import coop_lifecycle_model
from coop_lifecycle_model import Reader, fnv

BODY = 3576
# Body pieces by body offset: (offset, length).
PIECES_RECORD = [(0, 228), (228, 2496), (2724, 288), (3012, 160), (3172, 228), (3400, 176)]
PIECES_CAPTURE = [(0, 228), (228, 2496), (2724, 288), (3172, 228), (3012, 160), (3400, 176)]


def parse(data):
    r = Reader(data)
    out = {}
    if r.block(4) != b"VKPC":
        raise ValueError("magic")
    out["bosses"] = coop_combat_model.parse_bosses(r)
    out["balance"] = coop_combat_model.parse_balance(r)
    for name in ["split_views", "hud_side_by_side", "boss_door_both", "paragon_armor_corrick", "umber_tavish",
                 "cheat0", "cheat1"]:
        out[name] = r.take("<I")
    out["corrick_variant"] = r.take("<B")
    for name in ["paragon_size", "arena", "hud_arena", "diagnostic"]:
        out[name] = r.take("<I")
    out["heroes"] = []
    for _ in range(2):
        hero = {"arena": [r.take("<I") for _ in range(10)], "archive_size": r.take("<I"), "loaded": r.take("<B")}
        out["heroes"].append(hero)
    for name in ["first", "second"]:
        body = bytearray(BODY)
        for offset, length in PIECES_RECORD:
            body[offset:offset + length] = r.block(length)
        out[name] = body.hex()
    out["enrolled"] = r.take("<B")
    out["failed"] = r.take("<B")
    out["frames"] = r.take("<I")
    out["previous_input"] = r.take("<H")
    out["counterpart"] = r.take("<B")
    out["menu_texture_owner"] = r.take("<B")
    out["local_view_seat"] = r.take("<B")
    out["world_packet_used"] = r.take("<I")
    out["fixture_sequence"] = r.take("<I")
    out["fixture_invulnerable"] = r.take("<B")
    out["reserved"] = r.take("<I")
    out["tables"] = []
    for table in range(4):
        entries = []
        for _ in range(r.take("<I")):
            if table % 2 == 0:
                names, fmt = ["source", "bank_id", "page", "tiles", "owner"], "<IHHHB"
            else:
                names, fmt = ["page_word", "palette", "coordinates", "bank_id"], "<HHHH"
            fields = struct.unpack_from(fmt, r.block(struct.calcsize(fmt)))
            entry = dict(zip(names, fields))
            entry["colours"] = list(struct.unpack("<16H", r.block(32)))
            if table % 2:
                entry["hero"] = r.take("<B")
            entries.append(entry)
        out["tables"].append(entries)
    out["lifecycle"] = coop_lifecycle_model.parse_lifecycle(r)
    out["combat"] = coop_combat_model.parse_combat(r)
    out["snare"] = coop_combat_model.parse_snare(r)
    out["audio_state"] = r.take("<I")
    out["audio_banks"] = [dict(zip(["header", "number", "table", "copied"], struct.unpack_from("<IIIB", r.block(13))))
                          for _ in range(4)]
    out["split_block"] = r.take("<I")
    out["widescreen"] = list(struct.unpack_from("<6I", r.block(24)))
    out["rest"] = len(data) - r.at
    return out


def digest(state):
    h = coop_combat_model.bosses_digest(state.get("bosses", {}), 0x811C9DC5)
    h = coop_combat_model.balance_digest(state.get("balance", {}), h)
    for name in ["split_views", "boss_door_both", "paragon_armor_corrick", "umber_tavish", "cheat0", "cheat1",
                 "corrick_variant", "enrolled", "failed", "projected", "counterpart", "previous_input", "frames"]:
        h = fnv(h, struct.pack("<I", state[name]))
    second = bytes.fromhex(state["second"])
    for offset, length in PIECES_CAPTURE:
        h = fnv(h, second[offset:offset + length])
    if state["projected"]:
        first = bytes.fromhex(state["first"])
        for offset, length in PIECES_CAPTURE:
            h = fnv(h, first[offset:offset + length])
        for v in [state["saved_dirty"], state["saved_cheat"]] + state["saved_resources"]:
            h = fnv(h, struct.pack("<I", v))
    h = coop_lifecycle_model.lifecycle_digest(state.get("lifecycle", {}), h)
    return coop_combat_model.combat_digest(state.get("combat", {}), h)


def main():
    if sys.argv[1] == "parse":
        with open(sys.argv[2], "rb") as f:
            print(json.dumps(parse(f.read())))
    else:
        with open(sys.argv[2]) as f:
            print(digest(json.load(f)))


if __name__ == "__main__":
    main()
