#!/usr/bin/env python3
"""Independent reader of the lifecycle section of the co-op snapshot record and model of its
digest part.

  coop_lifecycle_model.py parse SECTION       prints the section's fields as JSON
  coop_lifecycle_model.py digest STATE.json   prints the digest part folded from the FNV basis

The section is read from its field table (little-endian). The digest state is the parsed
section plus the fields the record does not hold (inventory_projected, warp_guard, flip_guard);
a missing field counts as 0.
"""
import json
import struct
import sys

FLAGS_16 = ["carry_resources", "carry_dead", "carry_first_dead", "carry_departure", "carry_refill", "departed",
            "paired_victory"]
FLAGS_18 = ["select_release", "rejoin_pending", "full_stage_load", "reward_committed", "first_before_clear_valid",
            "first_before_clear_dead"]


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, fmt):
        n = struct.calcsize(fmt)
        if self.at + n > len(self.data):
            raise ValueError("short record")
        (v,) = struct.unpack_from(fmt, self.data, self.at)
        self.at += n
        return v

    def block(self, n):
        if self.at + n > len(self.data):
            raise ValueError("short record")
        b = self.data[self.at:self.at + n]
        self.at += n
        return b


def parse_lifecycle(r):
    out = {}
    out["separate_reservoirs"] = r.take("<I")
    out["simultaneous_menus"] = r.take("<I")
    for name in ["personal_active", "personal_initialized", "personal_eligible", "personal_modal_owner"]:
        out[name] = r.take("<B")
    out["personal_menu"] = (r.block(53) + r.block(53)).hex()
    out["second_inventory"] = r.block(21).hex()
    out["saved_inventory"] = r.block(21).hex()
    out["pickups"] = [{"actor": r.take("<I"), "flag": r.take("<B")} for _ in range(128)]
    out["scenes"] = [{"actor": r.take("<I"), "serial": r.take("<I"), "owner": r.take("<B"), "flag": r.take("<B")}
                     for _ in range(32)]
    out["menu_previous"] = [r.take("<H"), r.take("<H")]
    out["select_previous"] = r.take("<H")
    out["story_pad"] = [r.take("<H") for _ in range(3)]
    for name in ["inventory_initialized", "stage_known", "last_stage", "last_section", "last_lives"] + FLAGS_16:
        out[name] = r.take("<B")
    out["select_ticks"] = r.take("<I")
    for name in FLAGS_18 + ["departure_active", "departure_visible", "departure_vehicle_active",
                            "departure_vehicle_visible", "menu_active", "menu_owner", "script_active",
                            "script_owner"]:
        out[name] = r.take("<B")
    out["script_serial"] = r.take("<I")
    for name in ["warp_pending", "warp_phase", "warp_owner"]:
        out[name] = r.take("<B")
    out["warp_unlocked_ticks"] = r.take("<I")
    for name in ["warp_active", "warp_visible", "warp_vehicle_active", "warp_vehicle_visible"]:
        out[name] = r.take("<B")
    out["warp_origin_x"] = r.take("<i")
    out["warp_origin_y"] = r.take("<i")
    out["initial_arrival"] = r.take("<B")
    out["direct_initial_spawn"] = r.take("<B")
    door = {"door": r.take("<I"), "serial": r.take("<I"), "saved_min_x": r.take("<H"), "door_min_x": r.take("<H"),
            "edge": r.take("<H"), "phase": r.take("<B"), "owner": r.take("<B"), "stage": r.take("<B"),
            "section": r.take("<B"), "limits": [r.take("<H") for _ in range(4)]}
    out["both_door"] = door
    out["floors"] = [{"valid": r.take("<B"), "copy": r.block(48).hex()} for _ in range(32)]
    return out


def fnv(h, data):
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def word(h, v):
    return fnv(h, struct.pack("<I", v & 0xFFFFFFFF))


def half(h, v):
    return fnv(h, struct.pack("<HH", v & 0xFFFF, 0))


def lifecycle_digest(s, h):
    g = lambda k: s.get(k, 0)
    second = bytes.fromhex(s.get("second_inventory", "00" * 21))
    saved = bytes.fromhex(s.get("saved_inventory", "00" * 21))
    menus = bytes.fromhex(s.get("personal_menu", "00" * 106))
    h = fnv(h, second[:19])
    for k in ["separate_reservoirs", "simultaneous_menus", "personal_active", "personal_initialized",
              "personal_eligible", "personal_modal_owner"]:
        h = word(h, g(k))
    h = fnv(h, menus)
    if g("separate_reservoirs"):
        h = fnv(h, second[19:21])
    h = word(h, g("inventory_projected"))
    if g("inventory_projected"):
        h = fnv(h, saved[:19])
        if g("separate_reservoirs"):
            h = fnv(h, saved[19:21])
    for k in ["inventory_initialized", "stage_known", "last_stage", "last_section", "last_lives", "departed",
              "paired_victory", "select_ticks", "select_release", "rejoin_pending", "full_stage_load",
              "reward_committed", "first_before_clear_valid"]:
        h = word(h, g(k))
    if g("first_before_clear_valid"):
        h = word(h, g("first_before_clear_dead"))
    h = half(h, g("select_previous"))
    h = fnv(h, bytes([g("departure_active"), g("departure_visible")]))
    h = word(h, g("menu_active"))
    h = word(h, g("menu_owner"))
    for v in s.get("menu_previous", [0, 0]) + s.get("story_pad", [0, 0, 0]):
        h = half(h, v)
    for k in ["carry_resources", "carry_dead", "carry_refill", "carry_first_dead", "carry_departure",
              "script_active", "script_owner", "script_serial", "warp_pending", "warp_phase", "warp_owner"]:
        h = word(h, g(k))
    h = fnv(h, bytes([g("warp_active"), g("warp_visible"), g("warp_vehicle_active"), g("warp_vehicle_visible")]))
    for k in ["warp_origin_x", "warp_origin_y", "warp_guard", "warp_unlocked_ticks", "initial_arrival",
              "direct_initial_spawn", "flip_guard"]:
        h = word(h, g(k))
    h = fnv(h, bytes([g("departure_vehicle_active"), g("departure_vehicle_visible")]))
    for p in s.get("pickups", [{"actor": 0, "flag": 0}] * 128):
        h = fnv(word(h, p["actor"]), bytes([p["flag"]]))
    for c in s.get("scenes", [{"actor": 0, "serial": 0, "owner": 0, "flag": 0}] * 32):
        h = word(fnv(word(h, c["actor"]), bytes([c["owner"], c["flag"]])), c["serial"])
    d = s.get("both_door", {"door": 0, "serial": 0, "saved_min_x": 0, "door_min_x": 0, "edge": 0, "phase": 0,
                            "owner": 0, "stage": 0, "section": 0, "limits": [0, 0, 0, 0]})
    h = word(word(h, d["door"]), d["serial"])
    for v in [d["saved_min_x"], d["door_min_x"], d["edge"]]:
        h = half(h, v)
    h = fnv(h, bytes([d["phase"], d["owner"], d["stage"], d["section"]]))
    for v in d["limits"]:
        h = half(h, v)
    for f in s.get("floors", [{"valid": 0, "copy": "00" * 48}] * 32):
        h = fnv(fnv(h, bytes([f["valid"]])), bytes.fromhex(f["copy"]))
    return h


def main():
    if sys.argv[1] == "parse":
        with open(sys.argv[2], "rb") as f:
            data = f.read()
        r = Reader(data)
        out = parse_lifecycle(r)
        out["rest"] = len(data) - r.at
        print(json.dumps(out))
    else:
        with open(sys.argv[2]) as f:
            print(lifecycle_digest(json.load(f), 0x811C9DC5))


if __name__ == "__main__":
    main()
