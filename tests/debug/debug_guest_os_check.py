#!/usr/bin/env python3
"""A debug client of ours against psx-run --debug-port running debug_guest_os.exe, with
PSX_BIOS_HLE=1: the event blocks the program laid out, one interrupt-mask entry per write it
made, the function entries it made as armed, its ChangeThread switches in the context ring, the
code it wrote into RAM and ran in the changed-RAM figures (and their dump files, read by
Python's json), the text it printed (and its character calls in the high-level BIOS log), the
BIOS image against sha256sum of the ROM, and the high-level BIOS status (the kernel-call tier on), and VRAM against the picture psx-run --vram writes at the program's
exit (read with Pillow).
usage: debug_guest_os_check.py PSX_RUN PROGRAM.exe PROGRAM.elf OUT_DIR"""
import collections
import json
import os
import subprocess
import sys
import time

from PIL import Image

from debug_wire import check, failures, free_port, request, wait_exit


def symbols(elf):
    syms = {}
    for line in subprocess.run(["mipsel-linux-gnu-nm", elf], capture_output=True, text=True, check=True).stdout.split("\n"):
        parts = line.split()
        if len(parts) == 3:
            syms[parts[2]] = int(parts[0], 16) & 0xFFFFFFFF
    return syms


def word(port, addr):
    r = request(port, {"cmd": "mem_words", "id": 1, "addr": "0x%08X" % addr, "count": 1})
    return int(r["words"][0], 16)


def wait_for(port, addr, value):
    for _ in range(600):
        if word(port, addr) == value:
            return True
        time.sleep(0.1)
    return False


def main():
    psx_run, program, elf, out_dir = sys.argv[1:5]
    subprocess.run(["rm", "-rf", out_dir])
    os.makedirs(out_dir)
    syms = symbols(elf)
    port = free_port()
    env = dict(os.environ, PSX_BIOS_HLE="1")
    proc = subprocess.Popen([psx_run, "--max-cycles", "60000000000", "--debug-port", str(port), "--vram", "vram.png", program], cwd=out_dir,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0, env=env)
    head, lines = b"", b""
    while not head.startswith(b"corvane: debug server LISTENING"):
        head = proc.stdout.readline()
        lines += head
        if not head:
            check(False, "no listening line")
            sys.exit(1)
    check(b"unavailable" not in lines, "the project BIOS has the DeliverEvent anchor: %r" % lines)

    hle = request(port, {"cmd": "hle_dump", "id": 2})
    check(hle.get("backend") == "HLE (LLE fallback)" and hle.get("boot_skip") == 0 and "total" in hle,
          "the high-level BIOS status: %r" % hle)

    # The event blocks are laid out before the program prints its first line.
    check(wait_for(port, syms["s_process"], syms["s_tcbs"]), "the program laid out its tables")
    snap = request(port, {"cmd": "evcb_snapshot", "id": 3})["snapshot"]
    check(snap["evcb_base"] == "0x%08X" % syms["s_evcb"] and snap["evcb_total_bytes"] == 84 and snap["entry_count"] == 3,
          "event block table: %r" % snap)
    want = [{"i": i, "class": "0x%08X" % (0xE0000000 + i * 16), "status": "0x%08X" % (0xE0000001 + i * 16),
             "spec": "0x%08X" % (0xE0000002 + i * 16), "mode": "0x%08X" % (0xE0000003 + i * 16),
             "fhandler": "0x%08X" % (0xE0000004 + i * 16)} for i in range(3)]
    check(snap["entries"] == want, "event blocks: %r" % snap["entries"])

    masks_before = request(port, {"cmd": "imask_trace", "id": 4, "count": 1})["total"]
    ctx_before = request(port, {"cmd": "thread_ctx_ring", "id": 4, "count": 0})["total"]
    for name in ("trace_one", "trace_three"):
        r = request(port, {"cmd": "fntrace_arm", "id": 5, "target": "0x%08X" % syms[name]})
        check(r.get("ok") is True, "fntrace_arm %s: %r" % (name, r))
    check(request(port, {"cmd": "write_ram", "id": 5, "addr": "0x%08X" % syms["s_go"], "val": "1"}).get("ok"), "go")
    check(wait_for(port, syms["s_state"], 1), "the program ran to its end")

    masks = request(port, {"cmd": "imask_trace", "id": 6, "count": 3})
    check(masks["total"] - masks_before == 3, "one mask entry per write: %r" % masks)
    check([e["new"] for e in masks["entries"]] == ["0x001", "0x005", "0x00D"], "mask writes: %r" % masks["entries"])
    check([e["old"] for e in masks["entries"]][1:] == ["0x001", "0x005"], "previous masks: %r" % masks["entries"])

    dump = request(port, {"cmd": "fntrace_dump", "id": 7, "seq_lo": "0"})
    check([e["target"] for e in dump["entries"]] == ["0x%08X" % syms["trace_one"], "0x%08X" % syms["trace_three"]],
          "the armed functions in call order: %r" % dump)
    check(dump["armed"] == 2, "armed count: %r" % dump)

    ring = request(port, {"cmd": "thread_ctx_ring", "id": 8, "count": 256})
    tcb_a, tcb_b = syms["s_tcbs"], syms["s_tcbs"] + 192
    new = [e for e in ring["entries"] if e["seq"] >= ctx_before]
    restores = [e["tcb"] for e in new if e["op"] == "restore"]
    saves = [e["tcb"] for e in new if e["op"] == "save"]
    check(restores == ["0x%08X" % t for t in (tcb_b, tcb_a) * 3], "threads restored: %r" % new)
    check(saves == ["0x%08X" % t for t in (tcb_a, tcb_b) * 3], "threads saved: %r" % new)
    check(all(e["resume_pc"] != "0x00000000" for e in new), "resume pcs: %r" % new)

    code = syms["s_ram_code"]
    stats = request(port, {"cmd": "dirty_ram_stats", "id": 9, "lo": "0x%08X" % code, "hi": "0x%08X" % (code + 12)})
    check(stats["per_pc_matching"] == 1 and stats["per_pc"][0]["pc"] == "0x%08X" % (code & 0x1FFFFFFF)
          and stats["per_pc"][0]["hits"] >= 1, "the code written into RAM ran: %r" % stats)
    check(len(stats["dirty_bitmap_words"]) == 16, "bitmap words: %r" % stats["dirty_bitmap_words"])
    for cmd, name in (("dirty_block_dump_file", "dirty_block_log.json"), ("dirty_insn_dump_file", "dirty_insn_log.json")):
        r = request(port, {"cmd": cmd, "id": 10})
        check(r.get("file") == name and r.get("entries") in (0, 1), "%s: %r" % (cmd, r))
        with open(os.path.join(out_dir, name)) as f:
            check(isinstance(json.load(f), list), "%s parses" % name)
    r = request(port, {"cmd": "dirty_insn_dump_file", "id": 10, "path": "../insn.json"})
    check(r == {"id": 10, "ok": False, "error": "path outside the working folder"}, "a path leaving the working folder: %r" % r)

    text = b"guest os: ready\nguest os: switched 00000003\n"
    tty = request(port, {"cmd": "guest_tty_dump", "id": 11})
    check(bytes.fromhex(tty["hex"]) == text and tty["total"] == len(text), "guest TTY: %r" % tty)
    # Every character went out through A(3Ch), left to the BIOS code and noted in the log (a
    # call like one of the last eight records folded into its repeat count).
    putc = request(port, {"cmd": "hle_dump", "id": 11, "tail": 16384, "fn": 0x3C, "since": 0})["entries"]
    chars = collections.Counter()
    for e in putc:
        chars[int(e["a0"], 16)] += e["repeat"]
    check(putc and all(e["vec"] == "0xA0" and e["route"] == 0 for e in putc) and chars == collections.Counter(text),
          "the character calls in the high-level BIOS log: %r" % putc[:4])

    rom = os.path.join(os.path.dirname(psx_run), "bios", "OpenBIOS.BIN")
    sha = subprocess.run(["sha256sum", rom], capture_output=True, text=True, check=True).stdout.split()[0]
    info = request(port, {"cmd": "bios_info", "id": 12})
    check(info["sha256"] == sha and info["match"] == 1 and info["size"] == os.path.getsize(rom), "bios_info: %r" % info)

    peek = request(port, {"cmd": "vram_peek", "id": 13, "x": 96, "y": 48, "w": 40, "h": 20})
    check(request(port, {"cmd": "write_ram", "id": 14, "addr": "0x%08X" % syms["s_go"], "val": "2"}).get("ok"), "end")
    wait_exit(proc)
    picture = Image.open(os.path.join(out_dir, "vram.png")).convert("RGB")
    want = []
    for y in range(48, 68):
        for x in range(96, 136):
            r, g, b = picture.getpixel((x, y))
            want.append("%04x" % ((b >> 3) << 10 | (g >> 3) << 5 | r >> 3))
    got = [peek["hex"][i:i + 4] for i in range(0, len(peek["hex"]), 4)]
    got15 = ["%04x" % (int(v, 16) & 0x7FFF) for v in got]
    check(len(got) == 800 and got15 == want, "vram_peek against --vram: %r" % [(i, a, b) for i, (a, b) in enumerate(zip(got15, want)) if a != b][:8])
    check(any(int(v, 16) & 0x8000 for v in got) and len(set(got)) > 400, "the picture's own pixels: %r" % got[:8])
    if failures:
        sys.exit("%d failures" % len(failures))
    print("debug guest OS checks passed")


if __name__ == "__main__":
    main()
