# Independent reader of an overlay capture store: parses the store file with json and
# base64, rebuilds every window's lists from the raw evidence bitmaps and compares them, the
# bytes with the RAM dump, and the FNV-1a signature (from 0x14650FB0739D0383) with the store
# copy's name. Prints "ok <signature> <entries>" or the first difference.
import base64, json, os, struct, sys

store, ram_path, ex_path, di_path, seg_path, floor = sys.argv[1:7]
floor = int(floor, 0)
ram = open(ram_path, "rb").read()
words = lambda p: struct.unpack("<%dI" % (os.path.getsize(p) // 4), open(p, "rb").read())
ex, di, seg = words(ex_path), words(di_path), words(seg_path)
plane = len(di)
bit = lambda bm, o, base=0: (bm[base + (o >> 7)] >> ((o >> 2) & 31)) & 1

data = open(store, "rb").read()
h = 0x14650FB0739D0383
for b in data:
    h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
sig = "%016X" % h
names = os.listdir(store + ".d")
if not any(n.startswith(sig) and open(os.path.join(store + ".d", n), "rb").read() == data for n in names):
    sys.exit("no store copy named %s among %s" % (sig, names))
entries = json.loads(data)
for e in entries:
    keys = ["schema", "load_addr", "size", "guard_bytes", "bytes_b64", "executed_pcs", "dispatch_entry_pcs",
            "dispatch_entry_segments", "function_entry_pcs", "seeds"]
    if list(e) != keys:
        sys.exit("keys %s" % list(e))
    start = int(e["load_addr"], 16) & 0x7FFFFF
    size = e["size"]
    body = base64.b64decode(e["bytes_b64"], validate=True)
    if body != ram[start:start + size] or len(body) != size:
        sys.exit("bytes of window 0x%X differ" % start)
    win = size - size % 4096
    guard = 4 if start + win <= len(ram) - 4 else 0
    if e["guard_bytes"] != guard or size != win + guard:
        sys.exit("guard of window 0x%X: %s" % (start, e["guard_bytes"]))
    span = range(start, start + size, 4)
    want = lambda bm, tag, base=0, also=None: ["0x%08X" % (o | tag) for o in span
                                               if bit(di if also else bm, o) and bit(bm, o, base)]
    if e["executed_pcs"] != want(ex, 0x80000000):
        sys.exit("executed_pcs of 0x%X" % start)
    if e["dispatch_entry_pcs"] != want(di, 0x80000000) or e["seeds"] != e["dispatch_entry_pcs"]:
        sys.exit("dispatch_entry_pcs of 0x%X" % start)
    segs = e["dispatch_entry_segments"]
    for i, (k, tag) in enumerate([("kuseg", 0), ("kseg0", 0x80000000), ("kseg1", 0xA0000000)]):
        if segs[k] != want(seg, tag, i * plane, also=True):
            sys.exit("segment %s of 0x%X" % (k, start))
    if e["function_entry_pcs"] != []:
        sys.exit("function_entry_pcs")
    first, last = start // 4096, (start + size - 1 - e["guard_bytes"]) // 4096
    for lo, hi in ((0, 16), (16, floor // 4096)):
        if first < hi <= last or (first < lo <= last and lo > 0):
            sys.exit("window 0x%X crosses page %d" % (start, hi))
print("ok %s %d" % (sig, len(entries)))
