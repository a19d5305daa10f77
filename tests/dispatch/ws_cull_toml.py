#!/usr/bin/env python3
"""Writes the game.toml of a widescreen-site guest program (ws_cull, ws_cull_gen): its ws_site_table (pairs of family
number and address, ended by 0, 0) read from the ELF names each widescreen site; the
expected word of a keyed site is the instruction at its address.
usage: ws_cull_toml.py WS_CULL.ELF OUT.toml"""
import struct
import sys

LISTS = {1: "bias_sites", 2: "bias_lower_sites", 3: "range_sites", 4: "slti_sites", 5: "slti_lower_sites",
         6: "negsub_sites", 7: "vxrange_sites", 8: "depth_sites", 9: "plane_nx_sites", 10: "xclip_load_sites",
         11: "bltz_sites", 12: "bgez_sites", 13: "branch_keep_sites", 14: "clip_edge_x_load_sites",
         22: "a1_sites", 23: "screen_x_sites", 24: "nclip_keep_sites", 25: "nclip_exact_sites"}


def elf_reader(data):
    shoff, = struct.unpack_from("<I", data, 32)
    shentsize, shnum = struct.unpack_from("<HH", data, 46)
    secs = [struct.unpack_from("<IIIIIIIIII", data, shoff + i * shentsize) for i in range(shnum)]

    def word(addr):
        for s in secs:
            if s[1] == 1 and s[3] <= addr < s[3] + s[5]:  # PROGBITS holding addr
                return struct.unpack_from("<I", data, s[4] + addr - s[3])[0]
        raise SystemExit("no section holds 0x%08X" % addr)

    def symbol(name):
        for s in secs:
            if s[1] != 2:  # SYMTAB
                continue
            strtab = secs[s[6]]
            for off in range(s[4], s[4] + s[5], 16):
                st_name, value = struct.unpack_from("<II", data, off)
                start = strtab[4] + st_name
                if data[start:data.index(b"\0", start)].decode() == name:
                    return value
        raise SystemExit("no symbol " + name)

    return word, symbol


def main():
    data = open(sys.argv[1], "rb").read()
    word, symbol = elf_reader(data)
    at = symbol("ws_site_table")
    lists, tables, cone_forward = {}, [], 0
    while True:
        family, addr = word(at), word(at + 4)
        at += 8
        if family == 0:
            break
        w = "0x%08X" % word(addr)
        a = "0x%08X" % addr
        if family in LISTS:
            lists.setdefault(LISTS[family], []).append(a)
        elif family == 15:
            tables.append('[[widescreen.cull.keep]]\naddress = "%s"\nexpected = "%s"\nresult = 1\n' % (a, w))
        elif family == 16:
            tables.append('[[widescreen.cull.scale]]\naddress = "%s"\nexpected = "%s"\noperand = "rt"\n'
                          'half_extent = 160\n' % (a, w))
        elif family == 17:
            tables.append('[[widescreen.cull.masked_reject]]\naddress = "%s"\nexpected = "%s"\n'
                          'reject_mask = "0x0F"\n' % (a, w))
        elif family == 18:
            tables.append('[[widescreen.signed_x_bound]]\naddress = "%s"\nexpected = "%s"\n' % (a, w))
        elif family == 19:
            tables.append('[[widescreen.cull.angle]]\naddress = "%s"\nexpected = "%s"\n' % (a, w))
        elif family == 20:
            tables.append('[[widescreen.cull.aspect_cone.sites]]\naddress = "%s"\nexpected = "%s"\n' % (a, w))
        elif family == 21:
            lists.setdefault("backdrop", []).append(a)
        elif family == 30:
            cone_forward = addr
        else:
            raise SystemExit("unknown family %d" % family)
    name = sys.argv[1].split("/")[-1].rsplit(".", 1)[0]
    out = ['[game]\nname = "%s"\nexe = "%s.exe"\nload_address = "0x80010000"\ntext_size = "0x10000"\n[recompiler]\nseeds = "seeds.txt"\n' % (name, name),
           "[widescreen.cull]\n"]
    for key, sites in lists.items():
        if key != "backdrop":
            out.append('%s = [%s]\n' % (key, ", ".join('"%s"' % s for s in sites)))
    if cone_forward:
        out.append('[widescreen.cull.aspect_cone]\nforward_addr = "0x%08X"\nobject_type_offset = 0\nobject_reg = 20\n'
                   'x_reg = 21\nz_reg = 22\ny_reg = 23\nqueue_count_addrs = ["0", "0", "0"]\n'
                   'queue_capacities = [1, 1, 1]\nqueue_type_masks = ["1", "2", "4"]\n' % cone_forward)
    out += tables
    out.append('[widescreen.backdrop]\nx_sites = [%s]\n' % ", ".join('"%s"' % s for s in lists.get("backdrop", [])))
    with open(sys.argv[2], "w") as f:
        f.write("".join(out))


if __name__ == "__main__":
    main()
