#!/usr/bin/env python3
"""A LAN lobby match that ends goes back to the lobby. corvane runs with its launcher on an Xvfb
of this test's own, driven through the launcher's test driver (DUV_TCP_PORT: the launcher's
window stays hidden and takes synthetic clicks at the places of its default layout), and hosts
a LAN room on 127.0.0.1; its match plays in a real, mapped window (python3-xlib sees it). The
guest's launcher is played by this script (its room datagrams from 127.0.0.1), and the guest's
match by a second, headless corvane started on the host's start datagram with the room's session
number, input delay and mode. Before that guest is up, a stranger on 127.0.0.2 sends the host
HELLO and READY of slot 1 with the room's session word: the host, which admits only the address
the room seated its guest at, answers it nothing. Once the match runs the guest is killed: the
host prints the end of the match with "returning to lobby" (and does not exit), its launcher is
back on the Lobby page with the end's sentence in the status line under PLAYERS (the warning
colour in the driver's screenshot, python3-pil), and closing it ends the host with status 0.

Usage: lan_lobby_return.py CORVANE BIOS_ROM NETPLAY_PADS_EXE WORK_DIR"""
import json
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time

from disc_tree import make_tree
from netplay_play import Xvfb, fail, free_port, stop
from netplay_refusals import hello, ready

SENTENCE = "The match ended: the other player left or stopped responding."


class Driver:
    """The launcher's test driver over TCP: one command a line, one JSON answer a line."""

    def __init__(self, port_file, proc, timeout=120):
        deadline = time.time() + timeout
        while not (os.path.exists(port_file) and open(port_file).read().endswith("\n")):
            if proc.poll() is not None or time.time() > deadline:
                fail("no driver port (status %s)" % proc.poll())
            time.sleep(0.1)
        self.sock = socket.create_connection(("127.0.0.1", int(open(port_file).read())), timeout=60)
        self.reader = self.sock.makefile("rb")

    def __call__(self, line):
        self.sock.sendall(line.encode() + b"\n")
        answer = self.reader.readline()
        if not answer:
            fail("the driver closed on %r" % line)
        reply = json.loads(answer)
        if not reply.get("ok"):
            fail("driver command %r: %s" % (line, reply))
        return reply

    def close(self):
        self.sock.close()


class LanGuest:
    """The guest's launcher in the room: joins from 127.0.0.1 and keeps joining (every 400 ms, as
    a joined launcher does), and keeps the host's start datagram."""

    def __init__(self, host_port):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(0.1)
        self.host = ("127.0.0.1", host_port)
        self.start = None
        self.updates = 0
        self.running = True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        join = b"VRAX3 JOIN\nid-guest\nAnn\n\nopenbios\n1\n0\n0\n0\n\n"
        last = 0
        while self.running:
            if time.time() - last >= 0.4:
                self.sock.sendto(join, self.host)
                last = time.time()
            try:
                data = self.sock.recv(9000)
            except socket.timeout:
                continue
            if data.startswith(b"VRAX5 UPDATE\n"):
                self.updates += 1
            if data.startswith(b"VRAX1 START\n") and self.start is None:
                lines = data.decode().split("\n")
                self.start = {"session": int(lines[1]), "delay": int(lines[2]), "rollback": int(lines[4])}

    def stop(self):
        self.running = False
        self.thread.join(2)
        self.sock.close()


def wait_for(what, test, timeout, procs=()):
    deadline = time.time() + timeout
    while time.time() < deadline:
        got = test()
        if got:
            return got
        for p in procs:
            if p.poll() is not None:
                fail("%s: a program ended (status %d)" % (what, p.returncode))
        time.sleep(0.1)
    fail("%s: not within %d s" % (what, timeout))


def log_text(path):
    with open(path, errors="replace") as f:
        return f.read()


# The launcher's layout at its default size (992 x 736): the LAN card of the Netplay Mode page,
# the Netplay page's Host Lobby, the Host Lobby dialog's Create Lobby, the Lobby page's PLAY.
LAN_CARD, HOST_LOBBY, CREATE, PLAY = (233, 240), (118, 674), (491, 537), (862, 674)


def match_window(x):
    """Whether a mapped, named top-level window is on the display (the match's)."""
    from Xlib import X
    for child in x.dpy.screen().root.query_tree().children:
        try:
            if child.get_attributes().map_state == X.IsViewable and child.get_wm_name():
                return True
        except Exception:
            pass
    return False


# The theme's warning colour, in which the Lobby page writes its status line under PLAYERS.
WARN = (245, 178, 60)


def status_pixels(png):
    """The pixels of the warning colour in the band under the PLAYERS line (python3-pil)."""
    from PIL import Image
    image = Image.open(png).convert("RGB")
    return sum(1 for x in range(24, 560) for y in range(128, 172) if image.getpixel((x, y)) == WARN)


def click(drive, at, frames=10):
    drive("click:%d,%d" % at)
    drive("wait:%d" % frames)


def write_game_toml(folder, work):
    """The game configuration each player has beside the disc (its load address shapes the boot)."""
    with open(os.path.join(folder, "game.toml"), "w") as f:
        f.write('[game]\nname = "netplay pads"\nid = "SLUS-99001"\nplayers = 2\nexe = "%s"\n[recompiler]\nseeds = "s"\n' %
                os.path.join(work, "disc", "SLUS_990.01"))


def match_round(x, work, program, iso, port, host, drive, port_file, logs, round_no, procs):
    """One match from the host's Lobby page: the guest's launcher joins, the host presses PLAY, the
    guest's corvane plays until killed, and the host is back on the Lobby page with the end's
    sentence; the driver connected to the launcher it shows then, and the start datagram's fields.
    The first round also has the stranger."""
    out_path, err_path = logs
    out_at, err_at = len(log_text(out_path)), len(log_text(err_path))
    guest_lan = LanGuest(port)
    stranger = None
    try:
        wait_for("the guest seated (round %d)" % round_no, lambda: guest_lan.updates > 0, 30, procs)
        drive("wait:30")
        if round_no == 1:
            # The stranger's greetings, in the room's session word, before the guest's match is up.
            stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            stranger.bind(("127.0.0.2", 0))
            stranger.setblocking(False)
        drive("click:%d,%d" % PLAY)  # the launcher ends with this click: no wait after it
        start = wait_for("the start datagram", lambda: guest_lan.start, 30, procs)
        drive.close()
        drive = None
        wait_for("the host's match", lambda: "psx_netplay: started transport=lan" in log_text(err_path)[err_at:], 60,
                 procs)
        for _ in range(20 if stranger else 0):
            stranger.sendto(hello(start["session"], 1, delay=start["delay"]), ("127.0.0.1", port))
            stranger.sendto(ready(start["session"], 1), ("127.0.0.1", port))
            time.sleep(0.05)
        guest_run = os.path.join(work, "run_guest%d" % round_no)
        os.makedirs(guest_run)
        write_game_toml(guest_run, work)  # the same game on both sides boots the same way
        genv = dict(os.environ, PSX_NET_MODE="rollback" if start["rollback"] else "delay-sync")
        gout_path = os.path.join(work, "guest%d.out" % round_no)
        with open(gout_path, "w") as gout, open(os.path.join(work, "guest%d.err" % round_no), "w") as gerr:
            guest = subprocess.Popen([program, "--headless", "--disc", iso, "--netplay", "--net-slot", "1",
                                      "--net-delay", str(start["delay"]), "--net-bind", "127.0.0.1:0",
                                      "--net-peer", "127.0.0.1:%d" % port, "--net-session-id", str(start["session"])],
                                     cwd=guest_run, env=genv, stdout=gout, stderr=gerr)
        procs.append(guest)
        wait_for("the match running (round %d)" % round_no, lambda: re.search(
            r"^corvane: rb live dig local sim=(19[2-9]|[2-9]\d\d|\d{4,}) ", log_text(err_path)[err_at:], re.M), 120,
            procs)
        if not match_window(x):
            fail("the match has no mapped window")
        if stranger:
            try:
                heard = stranger.recv(2048)
            except BlockingIOError:
                heard = b""
            if heard:
                fail("the host answered the stranger on 127.0.0.2")
        if "psx_netplay: admitting the other player only from 127.0.0.1" not in log_text(err_path)[err_at:]:
            fail("the host's match did not narrow its peer to the seated guest", log_text(err_path)[err_at:])
        guest.send_signal(signal.SIGKILL)
        guest.wait()
        procs.remove(guest)
    finally:
        guest_lan.stop()
        if stranger:
            stranger.close()

    wait_for("the end of match %d" % round_no, lambda: re.search(
        r"^corvane: netplay ended \(netplay_peer_disconnect\) — returning to lobby$", log_text(out_path)[out_at:],
        re.M), 30, procs)
    drive = Driver(port_file, host)
    os.unlink(port_file)
    wait_for("the Lobby page", lambda: drive("state")["view"] == "Lobby", 30, procs)
    drive("wait:10")
    shot = os.path.join(work, "lobby_after_%d.png" % round_no)
    drive("shot:%s" % shot)
    if status_pixels(shot) < 100:
        fail("no status line under PLAYERS on the Lobby page (%s)" % shot)
    if "corvane: " + SENTENCE in log_text(err_path):
        fail("the end went to standard error as the last words of the process", log_text(err_path))
    return drive, start


def main():
    corvane, bios, exe, work = sys.argv[1:5]
    program, iso = make_tree(corvane, bios, exe, work, "pads.iso")
    port = free_port()
    run = os.path.join(work, "run_host")
    os.makedirs(os.path.join(run, "saves", "netplay"))
    with open(os.path.join(run, "saves", "netplay", "network settings"), "w") as f:
        f.write("lobby_url=\npreferred_ip=127.0.0.1\npreferred_port=%d\n" % port)
    write_game_toml(run, work)
    with open(os.path.join(work, "bin", "settings.toml"), "w") as f:
        f.write('[netplay]\nplayer_name = "Hana"\n')
    port_file = os.path.join(work, "driver.port")
    out_path, err_path = os.path.join(work, "host.out"), os.path.join(work, "host.err")
    procs, drive = [], None
    with Xvfb() as x, open(out_path, "w") as out, open(err_path, "w") as err:
        try:
            env = dict(x.env, DUV_TCP_PORT="0", DUV_TCP_PORT_FILE=port_file)
            host = subprocess.Popen([program, "--disc", iso, "--renderer", "software"], cwd=run, env=env,
                                    stdout=out, stderr=err)
            procs.append(host)
            drive = Driver(port_file, host)
            os.unlink(port_file)
            drive("wait:20")
            drive("view:netplay_mode")
            drive("wait:10")
            click(drive, LAN_CARD)
            click(drive, HOST_LOBBY)
            click(drive, CREATE, 20)
            if drive("state")["view"] != "Lobby":
                fail("the room was not hosted", log_text(err_path))

            sessions = []
            for round_no in (1, 2):
                drive, start = match_round(x, work, program, iso, port, host, drive, port_file, (out_path, err_path),
                                           round_no, procs)
                sessions.append(start["session"])
            if sessions[1] != sessions[0] + 1:
                fail("the room's session numbers %s" % sessions)
            if host.poll() is not None:
                fail("the host ended")
            drive("quit")
            drive.close()
            drive = None
            host.wait(timeout=60)
            if host.returncode != 0:
                fail("the host ended with status %d after its launcher closed" % host.returncode, log_text(err_path))
            print("lan lobby: two matches (sessions %s) each ended by the guest's end, the host back on its "
                  "Lobby page after each and closed with status 0; the stranger was not answered" % sessions)
        finally:
            if drive:
                drive.close()
            stop(procs)


if __name__ == "__main__":
    main()
