#!/usr/bin/env python3
"""Translated code runs natively on the programs' real paths, end to end:
- the workload program (tests/guest/workload.c) built three ways, translated into psx-run
  (psx-run-workload), interpreted by psx-run and as a host program, prints the same and
  exits with the same status; psx-run's last line says at least 95% of its cycles from the
  program's entry ran natively, and the interpreted run's say the fast interpreter ran them;
- a program the translation was not made from (hello) on psx-run-workload: the right output,
  one line saying the translation is not of it, and the interpreter running it;
- the self-modifying program translated (psx-run-selfmod): the right output, its changed code
  interpreted and the rest native (both counts above 0);
- the demo disc on psx-run-demo (the guard armed from the executable SYSTEM.CNF boots): at
  least 90% native from the program's entry;
- the demo on corvane --headless as the README builds it: the line saying the demo's
  translation runs, and in psx_last_run_report.json (read with Python's json) at least 90% of
  the guest cycles after the BIOS handed over run natively; no freeze dump (the demo's native
  code, spinning for its vblanks between frames, makes progress).

usage: native_check.py BUILD_DIR SOURCE_DIR OUT_DIR
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

BUILD, SRC, OUT = (os.path.abspath(a) for a in sys.argv[1:4])
APP = os.path.join(BUILD, "app")
GUEST = os.path.join(BUILD, "guest")
DEMO_CUE = os.path.join(BUILD, "demo_disc", "demo.cue")
LINE = re.compile(r"^psx-run: guest cycles (from the program's entry|since the reset): native (\d+) \([\d.]+%\), "
                  r"changed-RAM interpreter (\d+) \([\d.]+%\), fast interpreter (\d+) \([\d.]+%\), "
                  r"other (\d+) \([\d.]+%\)$", re.M)

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)
    return ok


def run(args, timeout=600):
    t0 = time.monotonic()
    r = subprocess.run(args, capture_output=True, text=True, timeout=timeout)
    print("%s: status %d in %.2f s" % (" ".join(os.path.basename(a) for a in args[:2]), r.returncode,
                                       time.monotonic() - t0))
    return r


def paths(r, what):
    """The cycles of psx-run's last line: (from the entry, native, interp, fast, other)."""
    found = LINE.findall(r.stderr)
    if not check(len(found) == 1, "%s: one cycle line on standard error, got %r" % (what, r.stderr)):
        return None
    where, native, interp, fast, other = found[0]
    check(r.stderr.rstrip("\n").split("\n")[-1].startswith("psx-run: guest cycles "),
          "%s: the cycle line comes last" % what)
    return where == "from the program's entry", int(native), int(interp), int(fast), int(other)


def share(native, interp, fast):
    return native / float(native + interp + fast) if native + interp + fast else 0.0


def workload():
    host = run([os.path.join(GUEST, "guest_native_workload")])
    interp = run([os.path.join(APP, "psx-run"), os.path.join(GUEST, "workload.exe")])
    native = run([os.path.join(APP, "psx-run-workload"), os.path.join(GUEST, "workload.exe")])
    check(host.returncode > 1, "the host build exits with its computed status, got %d" % host.returncode)
    check(host.stdout.count("\n") == 6, "the host build prints six lines: %r" % host.stdout)
    for r, what in ((interp, "interpreted"), (native, "translated")):
        check(r.stdout == host.stdout, "workload %s prints what the host build prints: %r" % (what, r.stdout))
        check(r.returncode == host.returncode, "workload %s exits %d like the host build (%d)"
              % (what, r.returncode, host.returncode))
    p = paths(native, "workload translated")
    if p:
        entered, n, i, f, o = p
        check(entered, "workload translated: counted from the program's entry")
        check(share(n, i, f) >= 0.95, "workload translated: %.4f of the cycles native (at least 0.95)"
              % share(n, i, f))
        print("workload translated: native share %.4f" % share(n, i, f))
    p = paths(interp, "workload interpreted")
    if p:
        entered, n, i, f, o = p
        check(entered, "workload interpreted: counted from the program's entry")
        check(f >= 0.9 * (n + i + f), "workload interpreted: the fast interpreter ran most cycles: %r" % (p,))
        check(n < 0.05 * (n + i + f), "workload interpreted: little native code (the BIOS calls): %r" % (p,))
    check("another program" not in native.stderr, "workload translated: no line about another program")


def foreign():
    want = run([os.path.join(GUEST, "guest_native_hello")]).stdout
    r = run([os.path.join(APP, "psx-run-workload"), os.path.join(GUEST, "hello.exe")])
    check(r.returncode == 0 and r.stdout == want, "hello on the workload's runner: %d %r" % (r.returncode, r.stdout))
    check(re.search(r"^psx-run: the game translation linked in \(workload\.elf\) was made from another program; "
                    r".*hello\.exe runs interpreted$", r.stderr, re.M) is not None,
          "hello on the workload's runner: the line about the translation: %r" % r.stderr)
    p = paths(r, "hello on the workload's runner")
    if p:
        entered, n, i, f, o = p
        check(f > 0.9 * (n + i + f), "hello on the workload's runner: the fast interpreter ran it: %r" % (p,))


def selfmod():
    with open(os.path.join(SRC, "tests", "guest", "selfmod.expected")) as f:
        want = f.read()
    r = run([os.path.join(APP, "psx-run-selfmod"), os.path.join(GUEST, "selfmod.exe")])
    check(r.returncode == 0 and r.stdout == want, "selfmod translated: %d %r" % (r.returncode, r.stdout))
    p = paths(r, "selfmod translated")
    if p:
        entered, n, i, f, o = p
        check(n > 0 and i > 0, "selfmod translated: native and changed-RAM interpreter cycles: %r" % (p,))
        check(n > i, "selfmod translated: the intact code (most of it) native: %r" % (p,))


def demo_psx_run():
    frames = 400
    r = run([os.path.join(APP, "psx-run-demo"), "--max-cycles", str(frames * 564480), "--disc", DEMO_CUE])
    check(r.returncode == 124, "the demo on psx-run-demo runs to the cycle limit: %d %r" % (r.returncode, r.stderr))
    p = paths(r, "the demo on psx-run-demo")
    if p:
        entered, n, i, f, o = p
        check(entered, "the demo on psx-run-demo: counted from the program's entry")
        check(share(n, i, f) >= 0.90, "the demo on psx-run-demo: %.4f native (at least 0.90): %r"
              % (share(n, i, f), p))
        print("demo on psx-run-demo: native share %.4f" % share(n, i, f))


def demo_corvane():
    out = os.path.join(OUT, "corvane")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    args = [os.path.join(APP, "corvane"), "--disc", DEMO_CUE, "--memcard-dir", out, "--headless"]
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    p = subprocess.Popen(args, cwd=out, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    # The BIOS intro takes most of four seconds before the demo prints its first line, and a
    # loaded machine takes longer: the run ends two seconds after the demo's first line (or
    # after a minute without one), not at a fixed time.
    lines, guest_spoke = [], threading.Event()

    def read_stdout():
        for line in p.stdout:
            lines.append(line)
            if not line.startswith("corvane"):
                guest_spoke.set()
        guest_spoke.set()

    def drain(stream, into):
        into.append(stream.read())

    errs = []
    reader = threading.Thread(target=read_stdout)
    err_reader = threading.Thread(target=drain, args=(p.stderr, errs))
    reader.start()
    err_reader.start()
    guest_spoke.wait(timeout=60)
    time.sleep(2)
    p.send_signal(signal.SIGTERM)
    p.wait(timeout=60)
    reader.join()
    err_reader.join()
    stdout, stderr = "".join(lines), "".join(errs)
    check(p.returncode == 0, "corvane ends on SIGTERM with 0, got %d: %s" % (p.returncode, stderr[-2000:]))
    check(re.search(r"^corvane: game translation demo\.elf runs natively \(\d+ functions and resume points\)$",
                    stdout, re.M) is not None, "corvane says the demo's translation runs: %s" % stdout[-3000:])
    check("text image guard armed" in stdout, "corvane arms the text image guard")
    # A loaded machine can run the demo slowly enough for a slow-frames dump, which is the
    # watchdog telling the truth; a freeze of either kind is the native wait misread.
    dumps = []
    for name in os.listdir(out):
        if name.startswith("psx_freeze_dump_"):
            with open(os.path.join(out, name)) as f:
                kind = json.load(f).get("wedge_kind_name")
            if kind != "slow_frames":
                dumps.append((name, kind))
    check(not dumps, "the native demo, waiting for its vblanks, is no wedge to the freeze watchdog: %r" % dumps)
    try:
        with open(os.path.join(out, "psx_last_run_report.json")) as f:
            report = json.load(f)
    except (OSError, ValueError) as e:
        check(False, "corvane's run report: %s" % e)
        return
    g = report.get("guest_cycles", {})
    check(g.get("handed_over") == 1, "the report says the BIOS handed over: %r" % g)
    s = g.get("since_handover", {})
    n, i, f = s.get("native", 0), s.get("changed_ram_interp", 0), s.get("fast_interp", 0)
    check(n + i + f > 10 * 564480, "the demo ran more than ten frames after the handover: %r" % s)
    check(share(n, i, f) >= 0.90, "corvane's demo: %.4f of the cycles after the handover native (at least 0.90): %r"
          % (share(n, i, f), s))
    print("demo on corvane: native share %.4f after the handover" % share(n, i, f))
    t = g.get("since_reset", {})
    check(t.get("native", 0) >= n, "the totals since the reset hold the run's: %r" % g)


def main():
    os.makedirs(OUT, exist_ok=True)
    workload()
    foreign()
    selfmod()
    demo_psx_run()
    demo_corvane()
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
