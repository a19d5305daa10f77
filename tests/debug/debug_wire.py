"""What the debug server's Python clients share: the failure list and the exit it makes, one
JSON request over loopback, a free port, quit with the process's end, a guest program's symbols
(binutils' nm), an Xvfb server of the script's own and a session run on both renderers."""
import json
import os
import socket
import subprocess
import sys

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what, flush=True)


def request(port, obj):
    """Sends obj as one request line, reads until the server closes: the reply as JSON."""
    s = socket.create_connection(("127.0.0.1", port), timeout=60)
    try:
        s.sendall(json.dumps(obj).encode() + b"\n")
        s.shutdown(socket.SHUT_WR)
        got = b""
        while True:
            d = s.recv(1 << 20)
            if not d:
                break
            got += d
    finally:
        s.close()
    return json.loads(got)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_exit(proc, timeout=60):
    """Waits for the process's end (killed after timeout seconds) and checks status 0: its stdout."""
    try:
        out, _ = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, _ = proc.communicate()
    check(proc.returncode == 0, "exit status: %r" % proc.returncode)
    return out


def quit_and_wait(port, proc, rid):
    """Sends quit, checks its reply and that the process then ends with status 0: its stdout."""
    r = request(port, {"cmd": "quit", "id": rid})
    check(r == {"id": rid, "ok": True}, "quit reply: %r" % r)
    return wait_exit(proc)


def elf_symbols(elf):
    """The guest ELF's symbols by name, as 32-bit addresses (nm prints them sign-extended)."""
    out = subprocess.run(["mipsel-linux-gnu-nm", elf], capture_output=True, text=True, check=True).stdout
    syms = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3:
            syms[parts[2]] = int(parts[0], 16) & 0xFFFFFFFF
    return syms


def symbol(elf, name):
    syms = elf_symbols(elf)
    if name not in syms:
        raise SystemExit("no symbol " + name)
    return syms[name]


def finish():
    """Exits 1 with the failure count when a check failed, else prints "ok"."""
    if failures:
        print("%d failure(s)" % len(failures))
        sys.exit(1)
    print("ok")


def xvfb():
    """(an Xvfb server of this script's own, its display), or (None, None) without one."""
    rd, wr = os.pipe()
    try:
        # -noreset: the server must not reset between one psx-run leaving and the next arriving.
        p = subprocess.Popen(["Xvfb", "-displayfd", str(wr), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                              "-noreset"],
                             pass_fds=(wr,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except FileNotFoundError:
        return None, None
    finally:
        os.close(wr)
    number = os.read(rd, 16).decode().strip()
    os.close(rd)
    if not number:
        p.wait()
        return None, None
    return p, ":" + number


def on_both_renderers(session, out_dir, name, *args):
    """session(*args, folder) with the software renderer, then session(*args, folder, display)
    with OpenGL on an Xvfb server of its own; exits with the failure count, else prints that
    the name's checks passed."""
    session(*args, os.path.join(out_dir, "software"))
    server, display = xvfb()
    check(server is not None, "an Xvfb server")
    if server:
        try:
            session(*args, os.path.join(out_dir, "opengl"), display)
        finally:
            server.terminate()
            server.wait()
    if failures:
        sys.exit("%d failures" % len(failures))
    print("debug %s checks passed" % name)
