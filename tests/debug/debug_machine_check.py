#!/usr/bin/env python3
"""A debug client of ours against psx-run --debug-port running debug_machine.exe: guest data
read back as objdump -s of the ELF shows it (also through RAM mirrors), a byte stored that the
program then prints, the registers it set, the devices it programmed, the scratchpad it
filled, its VRAM fills (and, with the OpenGL renderer on an Xvfb server of the script's own,
the GL surface against the CPU copy), the range refusals, and quit: the reply, status 0 and a run report
naming "tcp_quit".
usage: debug_machine_check.py PSX_RUN PROGRAM.exe PROGRAM.elf OUT_DIR"""
import json
import os
import subprocess
import sys
import time

from debug_wire import check, free_port, on_both_renderers, quit_and_wait, request


def objdump_bytes(elf, addr, n):
    out = subprocess.run(["mipsel-linux-gnu-objdump", "-s", "--start-address=%d" % addr,
                          "--stop-address=%d" % (addr + n), elf], capture_output=True, text=True, check=True).stdout
    data = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2 or not line.startswith(" "):
            continue
        try:
            base = int(parts[0], 16) & 0xFFFFFFFF
        except ValueError:
            continue
        off = 0
        for group in parts[1:5]:
            if len(group) % 2 or any(c not in "0123456789abcdef" for c in group):
                break
            for k in range(0, len(group), 2):
                data[base + off] = int(group[k:k + 2], 16)
                off += 1
    return bytes(data[a] for a in range(addr, addr + n))



def session(psx_run, program, elf, out_dir, display=None):
    subprocess.run(["rm", "-rf", out_dir])
    os.makedirs(out_dir)
    port = free_port()
    args, env = [psx_run, "--max-cycles", "60000000000", "--debug-port", str(port)], dict(os.environ)
    if display:
        args += ["--renderer", "opengl"]
        env.update(DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1")
    proc = subprocess.Popen(args + [program], cwd=out_dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            bufsize=0, env=env)
    head = b""
    while not head.startswith(b"corvane: debug server LISTENING"):
        head = proc.stdout.readline()
        if not head:
            check(False, "no listening line")
            return
        if display and head.startswith(b"corvane: renderer"):
            check(head.startswith(b"corvane: renderer = opengl"), "the OpenGL renderer: %r" % head)
    # The guest's own output reaches the pipe at exit: the addresses come from its symbols.
    syms = {}
    for line in subprocess.run(["mipsel-linux-gnu-nm", elf], capture_output=True, text=True, check=True).stdout.split("\n"):
        parts = line.split()
        if len(parts) == 3:
            syms[parts[2]] = int(parts[0], 16) & 0xFFFFFFFF
    data, flag, state = syms["s_data"], syms["s_flag"], syms["s_state"]

    # The program's data, as the ELF holds it, through KSEG0, KSEG1 and a RAM mirror.
    want = objdump_bytes(elf, data, 64)
    for addr in (data, data - 0x80000000 + 0xA0000000, data + 0x200000):
        r = request(port, {"cmd": "read_ram", "id": 1, "addr": "0x%08X" % addr, "len": 64})
        check(r.get("hex") == want.hex(), "read_ram at 0x%08X: %r" % (addr, r))
    r = request(port, {"cmd": "mem_words", "id": 2, "addr": "0x%08X" % data, "count": 16})
    check(r.get("words") == ["0x%08X" % int.from_bytes(want[i:i + 4], "little") for i in range(0, 64, 4)],
          "mem_words: %r" % r)

    # The loop waits with s0-s7 set.
    regs = request(port, {"cmd": "get_registers", "id": 3})
    check(regs["gpr"][16:24] == ["0x11111111", "0x22222222", "0x33333333", "0x44444444", "0x55555555",
                                "0x66666666", "0x77777777", "0x12345678"], "s0-s7: %r" % regs["gpr"][16:24])

    # Refusals: outside memory, crossing RAM's end, I/O without "io":1.
    outside = "address range outside guest memory"
    for keys in ({"addr": "0x30000000"}, {"addr": "0x807FFFF0", "len": 32}, {"addr": "0x1F801070", "len": 4}):
        r = request(port, dict(keys, cmd="read_ram", id=4))
        check(r == {"id": 4, "ok": False, "error": outside}, "refused %r: %r" % (keys, r))

    r = request(port, {"cmd": "write_ram", "id": 5, "addr": "0x%08X" % flag, "val": "5A"})
    check(r == {"id": 5, "ok": True}, "write_ram: %r" % r)
    for _ in range(600):
        if request(port, {"cmd": "read_ram", "id": 5, "addr": "0x%08X" % state})["hex"] == "01":
            break
        time.sleep(0.1)
    else:
        check(False, "the program goes on after the store")

    t = request(port, {"cmd": "timers_state", "id": 6})["timers"][1]
    check(t["target"] == 0x1234 and int(t["mode"], 16) & 0x3FF == 0x58 and len(t["mode"]) == 6, "timer 1: %r" % t)
    irq = request(port, {"cmd": "irq_state", "id": 7})
    check(irq["i_mask"] == "0x0000002D", "irq_state: %r" % irq)
    ev = request(port, {"cmd": "cycles_to_next_event", "id": 7})
    check(ev["i_mask"] == "0x0000002D" and ev["timers"] < 4294967295 and ev["cycles_to_next_event"] <= ev["timers"],
          "cycles_to_next_event: %r" % ev)
    r = request(port, {"cmd": "read_ram", "id": 8, "addr": "0x1F800000", "len": 1024})
    check(r.get("hex") == b"".join(bytes([i & 255] * 4) for i in range(256)).hex(), "scratchpad read back")
    r = request(port, {"cmd": "mem_words", "id": 8, "addr": "0x1F801074", "io": 1, "count": 1})
    check(r.get("words") == ["0x0000002D"], "I/O with io:1: %r" % r)
    r = request(port, {"cmd": "vram_peek", "id": 8, "x": 62, "y": 3, "w": 4})
    check(r.get("hex") == "001f001f03e003e0", "vram_peek across the two fills: %r" % r)
    if display:
        d = request(port, {"cmd": "gl_vram_diff", "id": 8})
        check(d.get("mismatches") == 0 and d.get("bbox") == [1024, 512, -1, -1] and d.get("samples_xy_fbo_cpu") == [],
              "the surface matches the CPU copy: %r" % d)
        g = request(port, {"cmd": "gl_fbo_peek", "id": 8, "x": 62, "y": 3, "w": 4})
        check(g.get("hex") == "001f001f03e003e0", "gl_fbo_peek across the two fills: %r" % g)
        g = request(port, {"cmd": "gl_fbo_peek", "id": 8, "x": 1020, "w": 8})
        check(g == {"id": 8, "ok": False, "error": "GL pipeline inactive or rect out of range"}, "past 1,024: %r" % g)
    else:
        g = request(port, {"cmd": "gl_vram_diff", "id": 8})
        check(g == {"id": 8, "ok": False, "error": "GL pipeline inactive"}, "no GL: %r" % g)

    out = quit_and_wait(port, proc, 9)
    check(b"flag 0000005a\nprogrammed\n" in out.lower(),
          "the program printed the stored byte: %r" % out[-200:])
    with open(os.path.join(out_dir, "psx_last_run_report.json")) as f:
        report = json.load(f)
    check(report.get("exit_origin") == "tcp_quit", "run report origin: %r" % report.get("exit_origin"))


def main():
    psx_run, program, elf, out_dir = sys.argv[1:5]
    on_both_renderers(session, out_dir, "machine", psx_run, program, elf)


if __name__ == "__main__":
    main()
