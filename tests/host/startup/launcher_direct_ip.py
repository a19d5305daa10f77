#!/usr/bin/env python3
"""Two corvane processes on the demo disc reach a running match from the launcher's Direct IP
page, in real windows on an Xvfb of this test's own, clicked by xdotool as a player clicks:

- each has a program folder of its own (the program linked in, the project BIOS, the launcher's
  fonts and pictures, a game.toml of two players, a settings.toml with the player's name), the
  host's working folder a network settings file naming a free port;
- the host opens NETPLAY, LAN / Direct IP, Host Lobby and Create Lobby; the guest opens
  NETPLAY, LAN / Direct IP and Join Direct, types the host's port and joins 127.0.0.1;
- the host presses PLAY: both launchers hand the match over (slot 0 bound on the port, slot 1
  dialling it), both machines run, and at some tick both print the same digests of the whole
  machine (the rollback driver's live digest line).

Usage: launcher_direct_ip.py CORVANE BIOS_ROM DEMO_CUE DEMO_EXE WORK_DIR (status 77: no Xvfb
or xdotool)"""
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time

TITLE = "Demo - Launcher"
# Window coordinates of the 1100 x 880 launcher window (its fonts from the build's assets).
NETPLAY, LAN_CARD, HOST_LOBBY, CREATE_LOBBY = (768, 818), (233, 246), (118, 818), (545, 609)
JOIN_DIRECT, JOIN_PORT, JOIN_BUTTON, PLAY = (980, 818), (390, 494), (516, 586), (970, 818)
CANCEL = (394, 609)
DIGEST = re.compile(r"rb live dig local sim=(\d+) (core=\S+ cpu=\S+ clk=\S+ tim=\S+ ram=\S+)")
TICKS = 96  # a tick both peers reached with equal digests: the match runs


def fail(msg, *logs):
    print("FAIL: " + msg)
    for path in logs:
        try:
            with open(path, errors="replace") as f:
                print("---- %s (last lines)\n%s" % (path, "".join(f.readlines()[-25:])))
        except OSError:
            pass
    sys.exit(1)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("0.0.0.0", 0))
        return s.getsockname()[1]


def game_toml(exe):
    with open(exe, "rb") as f:
        head = f.read(0x20)
    load, size = struct.unpack_from("<I", head, 0x18)[0], struct.unpack_from("<I", head, 0x1C)[0]
    return ('[game]\nname = "Demo"\nexe = "DEMO.EXE"\nload_address = "0x%08X"\ntext_size = "0x%X"\n'
            'players = 2\n\n[recompiler]\nseeds = "s"\n' % (load, size))


def program_folder(root, corvane, bios, exe, name):
    """root/bin with the program and its files, root/work the working folder."""
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, "bin", "bios"))
    os.makedirs(os.path.join(root, "work"))
    os.link(corvane, os.path.join(root, "bin", "corvane"))
    shutil.copy(bios, os.path.join(root, "bin", "bios", "OpenBIOS.BIN"))
    os.symlink(os.path.join(os.path.dirname(os.path.abspath(corvane)), "assets"), os.path.join(root, "bin", "assets"))
    with open(os.path.join(root, "bin", "game.toml"), "w") as f:
        f.write(game_toml(exe))
    with open(os.path.join(root, "bin", "settings.toml"), "w") as f:
        f.write('[netplay]\nplayer_name = "%s"\n' % name)


class Display:
    def __init__(self):
        # Xvfb picks a free display and names it on the pipe, so no other server is reached.
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
                                      "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            num = f.readline().strip()
        if not num.isdigit():
            self.close()
            print("SKIP: Xvfb did not start")
            sys.exit(77)
        self.env = dict(os.environ, DISPLAY=":" + num, SDL_AUDIODRIVER="dummy", LIBGL_ALWAYS_SOFTWARE="1",
                        SDL_RENDER_DRIVER="software")

    def xdotool(self, *args, check=True):
        r = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, capture_output=True, text=True)
        if check and r.returncode != 0:
            fail("xdotool %s: %s" % (" ".join(map(str, args)), r.stderr))
        return r

    def windows(self):
        r = self.xdotool("search", "--name", "^%s$" % TITLE, check=False)
        return [int(w) for w in r.stdout.split()] if r.returncode == 0 else []

    def new_window(self, known, timeout=40):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            fresh = [w for w in self.windows() if w not in known]
            if fresh:
                time.sleep(1.5)  # a few frames drawn
                return fresh[0]
            time.sleep(0.2)
        return None

    def click(self, win, at, settle=0.8):
        self.xdotool("windowraise", win)
        self.xdotool("mousemove", "--window", win, at[0], at[1], "click", "1")
        time.sleep(settle)

    def type_over(self, win, at, text):
        self.click(win, at, 0.3)
        self.xdotool("key", "--delay", "40", "End", *(["BackSpace"] * 16))
        self.xdotool("type", "--delay", "60", text)
        time.sleep(0.3)

    def shot(self, win, path):
        """The window as a PNG beside the logs (ImageMagick's import), for a look after a failure."""
        if shutil.which("import"):
            subprocess.run(["import", "-window", str(win), path], env=self.env, capture_output=True)

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def digests(path):
    try:
        with open(path, errors="replace") as f:
            return {int(m.group(1)): m.group(2) for m in DIGEST.finditer(f.read())}
    except OSError:
        return {}


def main():
    if len(sys.argv) != 6:
        print(__doc__)
        sys.exit(2)
    corvane, bios, cue, exe, work = (os.path.abspath(a) for a in sys.argv[1:6])
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        print("SKIP: no Xvfb or xdotool")
        sys.exit(77)
    shutil.rmtree(work, ignore_errors=True)
    host_dir, guest_dir = os.path.join(work, "host"), os.path.join(work, "guest")
    program_folder(host_dir, corvane, bios, exe, "Ann")
    program_folder(guest_dir, corvane, bios, exe, "Bea")
    port = free_port()
    os.makedirs(os.path.join(host_dir, "work", "saves", "netplay"))
    with open(os.path.join(host_dir, "work", "saves", "netplay", "network settings"), "w") as f:
        f.write("preferred_port=%d\n" % port)
    logs = {}
    procs = []
    screen = Display()
    try:
        def start(folder):
            out, err = os.path.join(folder, "out.txt"), os.path.join(folder, "err.txt")
            logs[folder] = (out, err)
            p = subprocess.Popen([os.path.join(folder, "bin", "corvane"), "--disc", cue], cwd=os.path.join(folder, "work"),
                                 env=screen.env, stdout=open(out, "w"), stderr=open(err, "w"))
            procs.append(p)
            return p

        start(host_dir)
        host = screen.new_window([])
        if host is None:
            fail("the host's launcher never appeared", *logs[host_dir])
        for i, at in enumerate((NETPLAY, LAN_CARD)):
            screen.click(host, at)
            screen.shot(host, os.path.join(work, "host-%d.png" % i))
        # The disc check for netplay runs beside the window and hosting waits for it: until the
        # room file is there, Host Lobby and Create Lobby again (Cancel closes a dialog left open).
        room = os.path.join(host_dir, "bin", "netplay_lan_lobby.txt")
        for _ in range(15):
            screen.click(host, HOST_LOBBY)
            screen.click(host, CREATE_LOBBY, 1.0)
            if os.path.exists(room):
                break
            screen.click(host, CANCEL)
        screen.shot(host, os.path.join(work, "host-created.png"))
        if not os.path.exists(room):
            fail("the host's room was never created", *logs[host_dir])
        start(guest_dir)
        guest = screen.new_window([host])
        if guest is None:
            fail("the guest's launcher never appeared", *logs[guest_dir])
        for i, at in enumerate((NETPLAY, LAN_CARD, JOIN_DIRECT)):
            screen.click(guest, at)
            screen.shot(guest, os.path.join(work, "guest-%d.png" % i))
        screen.type_over(guest, JOIN_PORT, str(port))
        screen.shot(guest, os.path.join(work, "guest-port.png"))
        # Seated once the host's room file names the guest (a join that timed out on a loaded
        # machine is asked again from the dialog, which stays open).
        for _ in range(5):
            screen.click(guest, JOIN_BUTTON, 2.0)
            with open(room) as f:
                if "\nBea\n" in f.read():
                    break
        screen.shot(guest, os.path.join(work, "guest-joined.png"))
        with open(room) as f:
            if "\nBea\n" not in f.read():
                fail("the guest was never seated", room, *logs[guest_dir])
        screen.shot(host, os.path.join(work, "host-room.png"))
        screen.click(host, PLAY)

        # Both launchers hand the match over: slot 0 bound on the port, slot 1 dialling it.
        end = time.monotonic() + 120
        common = []
        while time.monotonic() < end and not common:
            for p in procs:
                if p.poll() is not None:
                    fail("a peer ended with status %d" % p.returncode, *logs[host_dir], *logs[guest_dir])
            a, b = digests(logs[host_dir][1]), digests(logs[guest_dir][1])
            common = sorted(t for t in a if t >= TICKS and t in b)
            time.sleep(0.5)
        if not common:
            fail("no tick of %d or more with both peers' digests" % TICKS, *logs[host_dir], *logs[guest_dir])
        with open(logs[host_dir][0]) as f:
            host_out = f.read()
        with open(logs[guest_dir][0]) as f:
            guest_out = f.read()
        if not re.search(r"corvane: launcher netplay slot=0 .*bind=\S*:%d " % port, host_out):
            fail("the host's hand-over", logs[host_dir][0])
        if not re.search(r"corvane: launcher netplay slot=1 .*peer=127\.0\.0\.1:%d " % port, guest_out):
            fail("the guest's hand-over", logs[guest_dir][0])
        a, b = digests(logs[host_dir][1]), digests(logs[guest_dir][1])
        t = common[0]
        if a[t] != b[t]:
            fail("tick %d: host %s, guest %s" % (t, a[t], b[t]))
        print("the match runs: both peers at tick %d with equal digests (%s)" % (t, a[t]))
    finally:
        for p in procs:
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
        for p in procs:
            try:
                p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        screen.close()
    print("all passed")


if __name__ == "__main__":
    main()
