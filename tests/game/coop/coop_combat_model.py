#!/usr/bin/env python3
"""Independent readers and digest models of the combat section (with the snare part folded at
its start), the both-story bosses part and the boss-balance part of the co-op snapshot record.

  coop_combat_model.py combat STATE.json    prints the combat digest part of the state
  coop_combat_model.py balance STATE.json   prints the balance digest part of the state
  coop_combat_model.py bosses STATE.json    prints the both-story bosses digest part
  coop_combat_model.py snare STATE.json     prints the snare digest part

STATE.json holds "hash" (the hash the part starts from) and the part's fields; fields left out
are zero (per_player defaults to 1). The combat part folds every byte (FNV-1a, multi-byte values
little-endian); the balance part folds every value whole.
"""
import json
import struct
import sys

PRIME = 16777619
MASK = 0xFFFFFFFF
SLOTS, BANKS = 48, 3


def fold_bytes(h, data):
    for b in data:
        h = ((h ^ b) * PRIME) & MASK
    return h


def fold_whole(h, v):
    return ((h ^ (v & MASK)) * PRIME) & MASK


def bosses_digest(s, h):
    for name in ["both_stories", "second_round", "defeated", "reloading"]:
        h = fold_whole(h, s.get(name, 0))
    return h


def snare_digest(s, h):
    h = fold_bytes(h, bytes(s.get("contacts", [0] * 64)))
    return fold_whole(h, s.get("busy", 0))


def combat_digest(s, h):
    h = snare_digest(s.get("snare", {}), h)
    solids, hits = s.get("solids", []), s.get("hits", [])
    h = fold_bytes(h, struct.pack("<I", len(solids)))
    for actor, b in solids:
        h = fold_bytes(h, struct.pack("<I", actor) + bytes(b))
    h = fold_bytes(h, bytes(s.get("second_effect_owner", [0] * 32)))
    h = fold_bytes(h, bytes(s.get("secondary_owner", [0] * 32)))
    for x, y, active, b14 in s.get("particles", [[0, 0, 0, 0]] * 64):
        h = fold_bytes(h, bytes([active]))
        if active:
            h = fold_bytes(h, struct.pack("<iiB", x, y, b14))
    h = fold_bytes(h, bytes([s.get("armor_owner", 0), s.get("armor_skip_update", 0)]))
    h = fold_bytes(h, struct.pack("<I", len(hits)))
    for enemy, first, second in hits:
        h = fold_bytes(h, struct.pack("<IBB", enemy, first, second))
    for name in ["actor_function", "actor_pending", "actor_pool"]:
        h = fold_bytes(h, struct.pack("<I", s.get(name, 0)))
    for name in ["actor_call", "actor_suspended", "actor_owner", "actor_campaign", "pool_first_freeze"]:
        h = fold_bytes(h, bytes([s.get(name, 0) & 0xFF]))
    return h


def table(s, name, count):
    """A flat row list (slot-major, then bank, then seat), zeros when absent."""
    return s.get(name, [0] * count)


def balance_digest(s, h):
    h = fold_whole(h, s.get("enabled", 0))
    h = fold_whole(h, s.get("per_player", 1))
    for v in table(s, "fraction", SLOTS * BANKS) + table(s, "immunity", SLOTS * BANKS * 2):
        h = fold_whole(h, v)
    for p in range(2):
        h = fold_whole(h, s.get("next_melee", [0, 0])[p])
        for g in s.get("melee_generation", [[0] * 16, [0] * 16])[p]:
            h = fold_whole(h, g)
    for v in table(s, "melee_hits", SLOTS * BANKS * 2) + table(s, "melee_used", SLOTS * BANKS * 2):
        h = fold_whole(h, v)
    tables = table(s, "vulnerable_table", SLOTS * BANKS)
    offsets = table(s, "cooldown_offset", SLOTS * BANKS)
    halves = table(s, "cooldown_half", SLOTS * BANKS)
    for i in range(SLOTS * BANKS):
        h = fold_whole(fold_whole(fold_whole(h, tables[i]), offsets[i]), halves[i])
    return h


def balance_bytes():
    """The balance part's size in the record."""
    return 8 + 144 + 288 + 2 * (4 + 64) + 288 * 4 + 288 * 2 + 144 * 6


def parse_balance(r):
    out = {"enabled": r.take("<I"), "per_player": r.take("<I")}
    out["fraction"] = list(r.block(144))
    out["immunity"] = list(r.block(288))
    out["next_melee"], out["melee_generation"] = [], []
    for _ in range(2):
        out["next_melee"].append(r.take("<I"))
        out["melee_generation"].append([r.take("<I") for _ in range(16)])
    out["melee_hits"] = [r.take("<I") for _ in range(288)]
    out["melee_used"] = [r.take("<H") for _ in range(288)]
    out["vulnerable_table"], out["cooldown_offset"], out["cooldown_half"] = [], [], []
    for _ in range(144):
        out["vulnerable_table"].append(r.take("<I"))
        out["cooldown_offset"].append(r.take("<B"))
        out["cooldown_half"].append(r.take("<B"))
    return out


def parse_bosses(r):
    return {"both_stories": r.take("<I"), "second_round": r.take("<B"), "defeated": r.take("<B"),
            "reloading": r.take("<B")}


def parse_snare(r):
    return {"mirror": r.take("<I"), "contacts": list(r.block(64))}


def parse_combat(r):
    out = {"solids": [], "hits": []}
    for _ in range(r.take("<I")):
        out["solids"].append([r.take("<I"), list(r.block(4))])
    for _ in range(r.take("<I")):
        out["hits"].append([r.take("<I"), r.take("<B"), r.take("<B")])
    out["second_effect_owner"] = list(r.block(32))
    out["secondary_owner"] = list(r.block(32))
    out["particles"] = [[r.take("<i"), r.take("<i"), r.take("<B"), r.take("<B")] for _ in range(64)]
    out["armor_owner"] = r.take("<B")
    out["armor_skip_update"] = r.take("<B")
    return out


def main():
    with open(sys.argv[2]) as f:
        state = json.load(f)
    part = {"combat": combat_digest, "balance": balance_digest, "bosses": bosses_digest,
            "snare": snare_digest}[sys.argv[1]]
    print(part(state, state.get("hash", 0x811C9DC5)))


if __name__ == "__main__":
    main()
