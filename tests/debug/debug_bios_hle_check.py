#!/usr/bin/env python3
"""BIOS high-level emulation on the project BIOS, through the programs and the debug server.
psx-run runs bios_events.exe (the kernel's event calls) with the BIOS's own code and with
PSX_BIOS_HLE=1: both print what the host build prints, no line says the kernel-call tier is
unavailable, and hle_dump gives the backend and, under high-level emulation, the event calls
it served (their results, one DeliverEvent repeated a hundred times folded into a record)
beside the character calls left to the BIOS. bios_info's anchors are the ELF's symbols (nm).
corvane boots the program from a disc (xorriso) with a game configuration: with fast_boot (or
the kernel-call tier without keeping the intro) start-up says the shell is skipped and the run
report's cycles before the handover lack the intro's four frames.
usage: debug_bios_hle_check.py PSX_RUN CORVANE BIOS_ROM BIOS.elf EVENTS.exe EVENTS.elf EVENTS_NATIVE OUT_DIR"""
import json
import os
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host", "startup"))
from debug_wire import check, elf_symbols, finish, free_port, request  # noqa: E402
from disc_tree import make_tree  # noqa: E402

CLASS = 0xF0000011
GAME_TOML = ('[game]\nname = "Events"\nexe = "m.exe"\nload_address = "0x80010000"\ntext_size = "0x1000"\n'
             '[recompiler]\nseeds = "s"\n')


class Run:
    """A program started with the debug port; its standard output is read on a thread, the
    guest's text through the server."""

    def __init__(self, argv, env, cwd, port):  # port: None without a debug server
        self.port = port
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.text = b""
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in iter(self.proc.stdout.readline, b""):
            self.text += raw

    def tty(self):
        try:
            return bytes.fromhex(request(self.port, {"cmd": "guest_tty_dump", "id": 3, "tail": 65536})["hex"])
        except OSError:
            return b""

    def guest_lines(self):
        return b"".join(l for l in self.text.splitlines(True) if not l.startswith((b"corvane", b"velk.")))

    def wait_for(self, marker, read, seconds=120):
        """The guest's text, as read() gives it, once it holds marker (b"" after the time limit or
        the program's end)."""
        end = time.time() + seconds
        while time.time() < end and self.proc.poll() is None:
            got = read()
            if marker in got:
                return got
            time.sleep(0.1)
        check(False, "%r in the guest's text; output %r" % (marker, self.text[-1500:]))
        return b""

    def end(self, go):
        check(request(self.port, {"cmd": "write_ram", "id": 90, "addr": "0x%08X" % go, "val": "1"}).get("ok"), "go")
        try:
            self.proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        check(self.proc.returncode == 0, "exit status %r" % self.proc.returncode)
        time.sleep(0.2)  # the reader thread takes the last lines


def log(port, **keys):
    return request(port, dict({"cmd": "hle_dump", "id": 7, "tail": 16384, "since": 0}, **keys))["entries"]


def psx_run_case(psx_run, program, syms, reference, hle, out_dir, bios_syms):
    port = free_port()
    env = dict(os.environ, PSX_BIOS_HLE="1" if hle else "0")
    run = Run([psx_run, "--debug-port", str(port), program], env, out_dir, port)
    text = run.wait_for(b"events: done\n", run.tty)
    if not text:
        run.proc.kill()
        return
    what = "high-level" if hle else "BIOS code"
    check(text == reference, "%s: the program's lines against the host build:\n%s" % (what, text.decode()))
    status = request(port, {"cmd": "hle_dump", "id": 1})
    want = "HLE (LLE fallback)" if hle else "LLE (recompiled BIOS)"
    check(status.get("backend") == want and status.get("boot_skip") == 0 and status.get("boot_turbo_active") == 0,
          "%s: status %r" % (what, status))
    if not hle:
        check(status.get("total") == 0, "no log without the hook: %r" % status)
    else:
        # The first event call finds no table and goes to the BIOS, which lays its table out;
        # the high-level tier serves every one after it.
        first = log(port, fn=8)[0]
        check(first["route"] == 0 and int(first["a0"], 16) == CLASS, "the first OpenEvent: %r" % first)
        opens = log(port, fn=8, route=1)
        descriptors = [int(l.split()[-1], 16) for l in reference.decode().split("\n") if l.startswith("open ")]
        check([int(e["v0"], 16) for e in opens][:2] == descriptors[1:3], "OpenEvent results: %r" % opens[:3])
        full = [e for e in opens if e["v0"] == "0xFFFFFFFF"]
        check(len(full) == 2 and int(full[0]["a0"], 16) == 0xF0000022, "two refusals of a full table: %r" % full)
        check(all(e["vec"] == "0xB0" and e["fn"] == "0x08" for e in opens), "OpenEvent records: %r" % opens[:2])
        delivers = [e for e in log(port, fn=7) if int(e["a0"], 16) == CLASS and int(e["a1"], 16) == 0x20]
        check(all(e["route"] == 1 and e["v0"] == "0x00000000" for e in delivers)
              and sum(e["repeat"] for e in delivers) == 106 and len(delivers) <= 10,
              "DeliverEvent records (106 calls, the loop folded): %r" % [(e["seq"], e["repeat"]) for e in delivers])
        tests = log(port, fn=11, route=1)
        check([int(e["v0"], 16) for e in tests][:4] == [0, 1, 0, 0], "TestEvent results: %r" % tests[:4])
        check(not log(port, fn=10, route=1) and log(port, fn=10, route=0), "WaitEvent is left to the BIOS code")
        putc = log(port, fn=0x3C)
        check(putc and all(e["route"] == 0 and e["vec"] == "0xA0" for e in putc), "character calls: %r" % putc[:2])
        since = request(port, {"cmd": "hle_dump", "id": 8, "tail": 1, "since": 5})
        check(since.get("start") == 5 and since["entries"][0]["seq"] == 5, "since: %r" % since)
        info = request(port, {"cmd": "bios_info", "id": 9})
        check(int(info["shell_entry_phys"], 16) == bios_syms["bios_shell"] & 0x1FFFFFFF
              and int(info["deliver_event_ret"], 16) == bios_syms["bios_deliver_event_ret"], "bios_info anchors: %r" % info)
    run.end(syms["s_go"])
    check(b"unavailable" not in run.text, "%s: no tier is unavailable: %r" % (what, run.text[:400]))


def pre_handover_cycles(report):
    """Guest cycles the BIOS ran before it handed over to the program, from a run report."""
    with open(report) as f:
        g = json.load(f)["guest_cycles"]
    paths = ("native", "changed_ram_interp", "fast_interp", "other")
    check(g["handed_over"] == 1, "the program was started: %r" % g)
    return sum(g["since_reset"][p] for p in paths) - sum(g["since_handover"][p] for p in paths)


def corvane_case(corvane, bios, program, reference, out_dir, name, runtime, env_add, boot, backend):
    """corvane (which starts no debug server) on a disc of the program, ended by SIGTERM once the
    program printed its lines: the guest cycles before the handover from its run report."""
    work = os.path.join(out_dir, name)
    linked, iso = make_tree(corvane, bios, program, work, "events.iso")
    with open(os.path.join(work, "bin", "game.toml"), "w") as f:
        f.write(GAME_TOML + runtime)
    run_dir = os.path.join(work, "run")
    os.makedirs(run_dir)
    run = Run([linked, "--headless", "--disc", iso], dict(os.environ, **env_add), run_dir, None)
    text = run.wait_for(b"events: done\n", run.guest_lines)
    run.proc.send_signal(signal.SIGTERM)
    try:
        run.proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        run.proc.kill()
        run.proc.wait()
    check(run.proc.returncode == 0, "%s: exit status %r" % (name, run.proc.returncode))
    time.sleep(0.2)
    check(text == reference, "%s: the program's lines:\n%s" % (name, text.decode()))
    line = b"corvane: bios_backend=%s  bios_boot=%s  image=OPENBIOS\n" % (backend, boot)
    check(line in run.text and b"unavailable" not in run.text, "%s: start-up line %r in %r" % (name, line, run.text[-3000:]))
    return pre_handover_cycles(os.path.join(run_dir, "psx_last_run_report.json"))


def main():
    psx_run, corvane, bios, bios_elf, program, elf, native, out_dir = sys.argv[1:9]
    subprocess.run(["rm", "-rf", out_dir])
    os.makedirs(out_dir)
    syms, bios_syms = elf_symbols(elf), elf_symbols(bios_elf)
    reference = subprocess.run([native], capture_output=True, check=True).stdout
    for hle in (False, True):
        psx_run_case(psx_run, program, syms, reference, hle, out_dir, bios_syms)
    fast = "[runtime]\nfast_boot = true\n"
    plain = {"PSX_BIOS_HLE": "0"}
    intro_frames = 4 * 564480  # the shell's intro: four NTSC frames
    skipped = corvane_case(corvane, bios, program, reference, out_dir, "fast_boot", fast, plain,
                           b"HLE (shell skipped)", b"LLE (recompiled BIOS)")
    intro = corvane_case(corvane, bios, program, reference, out_dir, "intro", "", plain,
                         b"LLE (real intro)", b"LLE (recompiled BIOS)")
    calls_skip = corvane_case(corvane, bios, program, reference, out_dir, "calls_skip", "", {"PSX_BIOS_HLE": "1"},
                              b"HLE (shell skipped)", b"HLE (LLE fallback)")
    keep = corvane_case(corvane, bios, program, reference, out_dir, "calls_keep_intro", "",
                        {"PSX_BIOS_HLE": "1", "PSX_BIOS_HLE_KEEP_INTRO": "1"}, b"LLE (real intro)", b"HLE (LLE fallback)")
    check(intro - skipped >= intro_frames - 564480 and keep - calls_skip >= intro_frames - 564480,
          "the skipped shell saves its intro: %d/%d and %d/%d cycles before the handover" % (skipped, intro, calls_skip, keep))
    finish()


if __name__ == "__main__":
    main()
