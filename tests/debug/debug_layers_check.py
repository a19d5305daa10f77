#!/usr/bin/env python3
"""A debug client of ours against psx-run running debug_loop.exe: with --window on an Xvfb
server of the script's own, the cycle profile's CSV read back with Python's csv against the
reply's rows and weight, its groups heaviest first, the phase split of the interpreted guest,
the capture mark taken once until released, the netplay state outside a match, and window_size resizing the window (xwininfo
reads its size); then with --renderer vulkan on lavapipe under the validation layers, the
Vulkan frame timings' reply, with no validation error on standard error.
usage: debug_layers_check.py PSX_RUN PROGRAM.exe OUT_DIR"""
import csv
import os
import re
import subprocess
import sys
import time

from debug_wire import check, free_port, quit_and_wait, request, xvfb


def start(psx_run, program, out_dir, args, env):
    """psx-run started on program with args, its port once it listens and the renderer it names."""
    subprocess.run(["rm", "-rf", out_dir])
    os.makedirs(out_dir)
    port = free_port()
    # No cycle limit: psx-run's limit check takes the cycle-sample hook the profile ring needs.
    proc = subprocess.Popen([psx_run, "--debug-port", str(port)] + args + [program],
                            cwd=out_dir, stdout=subprocess.PIPE, stderr=open(os.path.join(out_dir, "stderr.txt"), "wb"),
                            bufsize=0, env=env)
    renderer = None
    seen = []
    while True:
        line = proc.stdout.readline()
        if not line:
            check(False, "no listening line for %r: %r" % (args, seen))
            return None, None, None
        seen.append(line)
        if line.startswith(b"corvane: renderer = "):
            renderer = line.split(b"=")[1].strip().decode()
        if line.startswith(b"corvane: debug server LISTENING"):
            return proc, port, renderer


def wait_for(what, poll, tries=300):
    for _ in range(tries):
        got = poll()
        if got:
            return got
        time.sleep(0.1)
    check(False, what)
    return None


def window_sizes(display):
    out = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True,
                         env=dict(os.environ, DISPLAY=display)).stdout
    return set(re.findall(r"\s(\d+)x(\d+)\+", out))


def server_gone(display):
    """xwininfo's complaint when the script's own X server no longer answers, else None."""
    r = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True, env=dict(os.environ, DISPLAY=display))
    return None if r.returncode == 0 else (r.stderr.strip() or "status %d" % r.returncode)


def skip_if_server_gone(display, proc=None):
    """Ends the check as skipped (psx-run killed) when its X server stopped answering and nothing
    failed before."""
    gone = server_gone(display)
    if gone and not failures_count():
        if proc:
            proc.kill()
            proc.wait()
        print("skipped: the X server %s of this check stopped answering (%s); /tmp/.X11-unix holds %r"
              % (display, gone, sorted(os.listdir("/tmp/.X11-unix"))))
        sys.exit(77)


def window_session(psx_run, program, out_dir, display):
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
    proc, port, _ = start(psx_run, program, out_dir, ["--window"], env)
    if not proc:
        return
    at = lambda name: os.path.join(out_dir, name)
    wait_for("cycle samples", lambda: request(port, {"cmd": "gcp_ring", "id": 1})["total"] > 200)
    r = request(port, {"cmd": "gcp_ring", "id": 2, "path": "gcp.csv"})
    with open(at("gcp.csv"), newline="") as f:
        rows = list(csv.DictReader(f))
    check(r.get("rows") == len(rows) > 0, "CSV rows %r against the reply %r" % (len(rows), r))
    check(r.get("weight") == sum(int(x["weight"]) for x in rows), "CSV weight sum against the reply")
    check(rows and list(rows[0]) == "seq,cycle,frame,weight,phase,flags,block,fn,ra,native,disp".split(","),
          "CSV header")
    g = request(port, {"cmd": "gcp_ring", "id": 3, "key": "ra"})
    weights = [e["weight"] for e in g.get("top", [])]
    check(weights and weights == sorted(weights, reverse=True), "groups heaviest first: %r" % weights)
    check(sum(weights) + g.get("drops", 0) <= g.get("weight", 0), "groups within the total: %r" % g)

    p = wait_for("phase samples", lambda: (lambda j: j if j["samples"] > 500 else None)(
        request(port, {"cmd": "phase_profile", "id": 4, "window": 2})), 60)
    if p:
        check(p["interp_share"] > 0.9 and p["native_share"] == 0,
              "the interpreted guest's split: %r" % p)

    a = request(port, {"cmd": "capture_mark", "id": 7, "op": "mark"})
    time.sleep(0.3)
    b = request(port, {"cmd": "capture_mark", "id": 8, "op": "mark"})
    check(a.get("count") == b.get("count") and a.get("mark_frame") == b.get("mark_frame") and b.get("frozen") == 1,
          "a second mark while frozen takes none: %r %r" % (a, b))
    check(os.path.exists(at(a.get("wide_path", "?"))) == bool(a.get("wide_ok")), "the mark's wide capture")
    request(port, {"cmd": "capture_mark", "id": 9, "op": "release"})
    time.sleep(0.3)
    c = request(port, {"cmd": "capture_mark", "id": 10, "op": "mark"})
    check(c.get("count") == a.get("count", 0) + 1 and c.get("mark_frame") > a.get("mark_frame", 0),
          "a mark after release: %r" % c)
    request(port, {"cmd": "capture_mark", "id": 11, "op": "release"})
    n = request(port, {"cmd": "netplay_status", "id": 12})
    check(n.get("active") == 0 and n.get("architecture") == "off", "netplay_status outside a match: %r" % n)

    skip_if_server_gone(display, proc)
    check(("704", "528") not in window_sizes(display), "the window starts at another size")
    r = request(port, {"cmd": "window_size", "id": 13, "w": 63, "h": 480})
    check(r.get("error") == "need a window and 64<=w,h<=16384", "63 refused: %r" % r)
    r = request(port, {"cmd": "window_size", "id": 14, "w": 704, "h": 528})
    check(r == {"id": 14, "ok": True, "w": 704, "h": 528}, "window_size: %r" % r)
    skip_if_server_gone(display, proc)
    if not wait_for("xwininfo shows the window at 704 x 528", lambda: ("704", "528") in window_sizes(display)):
        skip_if_server_gone(display, proc)
        print("window sizes seen: %r" % sorted(window_sizes(display)))
    quit_and_wait(port, proc, 15)


def vulkan_session(psx_run, program, out_dir, display):
    skip_if_server_gone(display)
    env = dict(os.environ, DISPLAY=display, VK_ICD_FILENAMES="/usr/share/vulkan/icd.d/lvp_icd.x86_64.json",
               VK_INSTANCE_LAYERS="VK_LAYER_KHRONOS_validation")
    proc, port, renderer = start(psx_run, program, out_dir, ["--renderer", "vulkan"], env)
    if not proc:
        return
    # psx-run presents only at its exit, so the ring may still be empty: the reply's form.
    for rid, count, most in ((1, 5, 5), (2, 0, 0), (3, -1, 256)):
        r = request(port, {"cmd": "vk_perf", "id": rid, "count": count})
        check(isinstance(r.get("vk_perf"), list) and len(r["vk_perf"]) <= most, "vk_perf count %d: %r" % (count, r))
    rest = quit_and_wait(port, proc, 4)
    # Standard output is a pipe, so the renderer's line may reach it after the listening line.
    if renderer is None:
        line = re.search(rb"corvane: renderer = (.*)", rest or b"")
        renderer = line.group(1).strip().decode() if line else None
    check((renderer or "").startswith("vulkan"), "the Vulkan renderer runs: %r" % renderer)
    with open(os.path.join(out_dir, "stderr.txt"), errors="replace") as f:
        err = f.read()
    check("Validation Error" not in err, "no validation error: %s" % err[-2000:])


def main():
    psx_run, program, out_dir = (os.path.abspath(a) for a in sys.argv[1:4])
    server, display = xvfb()
    check(server is not None, "an Xvfb server")
    if server:
        try:
            window_session(psx_run, program, os.path.join(out_dir, "window"), display)
            vulkan_session(psx_run, program, os.path.join(out_dir, "vulkan"), display)
        finally:
            server.terminate()
            server.wait()
    if failures_count():
        sys.exit("%d failures" % failures_count())
    print("debug layer checks passed")


def failures_count():
    from debug_wire import failures
    return len(failures)


if __name__ == "__main__":
    main()
