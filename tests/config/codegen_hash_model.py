#!/usr/bin/env python3
"""A model of the codegen configuration hash, written from the feeding order alone: reads
each game.toml given with tomllib, takes the code-shaping values with the loader's
defaults, feeds them to a 32-bit FNV-1a state in the fixed order of labelled sections and
prints "<folder name> <hash as 8 hex digits>" per file. The loader tests compare it with
the runtime's overlay_codegen_config_hash on the same files."""
import pathlib
import sys
import tomllib

PRIME = 0x01000193
START = 0x8FA669A6
PHYSICAL = 0x1FFFFFFF


class Hash:
    def __init__(self):
        self.state = START

    def byte(self, b):
        self.state = ((self.state ^ b) * PRIME) & 0xFFFFFFFF

    def label(self, text):
        for b in text.encode():
            self.byte(b)
        self.byte(0)

    def u32(self, v):
        for b in (v & 0xFFFFFFFF).to_bytes(4, "little"):
            self.byte(b)

    def flag(self, v):
        self.u32(1 if v else 0)

    def words(self, label, values):
        values = sorted(set(values))
        self.label(label)
        self.u32(len(values))
        for v in values:
            self.u32(v)

    def records(self, label, records, key):
        records = sorted(records, key=key)
        self.label(label)
        self.u32(len(records))
        for r in records:
            for v in r:
                self.u32(v)


def hexval(text):
    text = text.strip()
    if text[:2] in ("0x", "0X"):
        text = text[2:]
    return int(text, 16)


def hexes(table, key):
    return [hexval(s) for s in table.get(key, [])]


def integer(table, key, default):
    v = table.get(key)
    return v if type(v) is int else default


def boolean(table, key, default):
    v = table.get(key)
    return v if type(v) is bool else default


CULL_LISTS = ["bias_sites", "bias_lower_sites", "range_sites", "a1_sites", "screen_x_sites", "slti_sites",
              "slti_lower_sites", "bltz_sites", "negsub_sites", "vxrange_sites", "depth_sites", "plane_nx_sites",
              "xclip_load_sites", "nclip_keep_sites", "nclip_exact_sites", "branch_keep_sites", "bgez_sites",
              "clip_edge_x_load_sites"]


def config_hash(doc):
    rc = doc.get("recompiler", {})
    ws = doc.get("widescreen", {})
    cull = ws.get("cull", {})
    cone = cull.get("aspect_cone")
    bg2d = ws.get("bg2d", {})
    backdrop = ws.get("backdrop", {})
    lists = {key: hexes(cull, key) for key in CULL_LISTS}
    w_imms = hexes(cull, "screen_w_imms") if "screen_w_imms" in cull else [320, 321]
    h_imms = hexes(cull, "screen_h_imms") if "screen_h_imms" in cull else [224, 241]
    batch = rc.get("load_charge_batch", False)
    batch_funcs = hexes(rc, "load_charge_batch_funcs")
    if batch and not batch_funcs:
        batch_funcs = hexes(rc, "hot_funcs")

    h = Hash()
    h.words("sprite_tag_funcs", hexes(ws, "sprite_tag_funcs"))
    h.words("mod_function_entry_funcs", hexes(rc, "mod_function_entry_funcs"))
    masked = [(hexval(e["address"]) & PHYSICAL, hexval(e["expected"]), hexval(e["reject_mask"]))
              for e in cull.get("masked_reject", [])]
    if masked:
        h.records("cull_masked_reject", masked, key=lambda r: r[0])
    if rc.get("mod_instruction_sites"):
        h.words("mod_instruction_sites", hexes(rc, "mod_instruction_sites"))
    h.words("cull_bias", lists["bias_sites"])
    if lists["bias_lower_sites"]:
        h.words("cull_bias_lower", lists["bias_lower_sites"])
    for label, key in [("cull_range", "range_sites"), ("cull_a1", "a1_sites"), ("cull_screen_x", "screen_x_sites"),
                       ("cull_slti", "slti_sites"), ("cull_slti_lower", "slti_lower_sites"),
                       ("cull_bltz", "bltz_sites"), ("cull_negsub", "negsub_sites"),
                       ("cull_vxrange", "vxrange_sites"), ("cull_depth", "depth_sites"),
                       ("cull_plane_nx", "plane_nx_sites"), ("cull_xclip_load", "xclip_load_sites"),
                       ("cull_nclip_keep", "nclip_keep_sites"), ("cull_nclip_exact", "nclip_exact_sites"),
                       ("cull_branch_keep", "branch_keep_sites")]:
        h.words(label, lists[key])
    h.words("cull_w_imms", w_imms)
    h.words("cull_h_imms", h_imms)
    h.words("backdrop_x", hexes(backdrop, "x_sites"))
    h.words("backdrop_unsquash", hexes(backdrop, "unsquash_funcs"))
    if lists["bgez_sites"]:
        h.words("cull_bgez", lists["bgez_sites"])
    if lists["clip_edge_x_load_sites"]:
        h.words("cull_clip_edge_x_load", lists["clip_edge_x_load_sites"])
        width = cull.get("clip_edge_width", 0)
        h.u32(width if width else (w_imms[0] if w_imms else 320))
    viewport = hexes(doc.get("netplay", {}), "local_viewport_width_sites")
    if viewport:
        h.words("local_viewport_width", viewport)

    h.label("flags")
    h.flag(cull.get("auto_screen_x", False))
    h.flag(cull.get("auto_backdrop", False))
    h.u32(hexval(bg2d["init_func"]) if "init_func" in bg2d else 0)
    h.u32(cull.get("guard_pixels", 0))
    h.u32(cull.get("activation_guard_pixels", 0))

    bounds = [(hexval(e["address"]), hexval(e["expected"])) for e in ws.get("signed_x_bound", [])]
    h.records("signed_x_bounds", bounds, key=lambda r: r)
    keep = [(hexval(e["address"]), hexval(e["expected"]), e["result"]) for e in cull.get("keep", [])]
    h.records("cull_keep", keep, key=lambda r: r)
    scale = [(hexval(e["address"]), hexval(e["expected"]), 1 if e["operand"] == "rt" else 0, e["half_extent"])
             for e in cull.get("scale", [])]
    if scale:
        h.records("cull_scale", scale, key=lambda r: r[0])
    angle = [(hexval(e["address"]), hexval(e["expected"])) for e in cull.get("angle", [])]
    h.records("cull_angle", angle, key=lambda r: r)

    cone = cone or {}
    regs = [cone.get(k, 0) for k in ("object_reg", "x_reg", "z_reg", "y_reg")]
    sites = []
    for e in cone.get("sites", []):
        expected = hexval(e["expected"])
        implied = expected & 0xFFFF if expected >> 26 == 0x0A else -1
        sites.append((hexval(e["address"]), expected, integer(e, "cosine_threshold", implied))
                     + tuple(integer(e, k, d) for k, d in zip(("object_reg", "x_reg", "z_reg", "y_reg"), regs))
                     + (1 if boolean(e, "queue_guard", True) else 0,))
    h.records("aspect_cone", sites, key=lambda r: r[:2])
    block = [hexval(cone["forward_addr"]) if "forward_addr" in cone else 0, cone.get("object_type_offset", 0)]
    block += regs + [integer(cone, "hysteresis_pixels", 0), integer(cone, "queue_reserve", 0)]
    block += [hexval(s) for s in cone.get("queue_count_addrs", ["0"] * 3)]
    block += cone.get("queue_capacities", [0] * 3)
    block += [hexval(s) for s in cone.get("queue_type_masks", ["0"] * 3)]
    for v in block:
        h.u32(v)

    patches = [(hexval(e["address"]) & PHYSICAL, hexval(e["expected"]), hexval(e["replacement"]))
               for e in rc.get("patch", [])]
    h.records("instruction_patches", patches, key=lambda r: r)

    h.label("load_charge_batch")
    h.flag(batch)
    batch_funcs = sorted(batch_funcs)
    h.u32(len(batch_funcs))
    for v in batch_funcs:
        h.u32(v)
    return h.state


for arg in sys.argv[1:]:
    path = pathlib.Path(arg)
    with open(path, "rb") as f:
        print(f"{path.parent.name} {config_hash(tomllib.load(f)):08x}")
