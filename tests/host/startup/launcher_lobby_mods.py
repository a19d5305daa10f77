#!/usr/bin/env python3
"""Two corvane launchers on the demo disc in one LAN room whose mod needs a file from each
player's own copy of another game: each room's seat table shows who still has to select it.

- each peer has a program folder of its own (as launcher_direct_ip.py makes it) with a game.toml
  that negotiates the match's content and an installed package whose feature, on by default,
  requires a file ("Donor disc", verified by its size and SHA-256): the host chose it, the guest
  has not;
- both launchers run hidden under the launcher's test driver (DUV_TCP_PORT), on an Xvfb of this
  test's own; the host opens NETPLAY, LAN / Direct IP, Host Lobby and Create Lobby, the guest
  NETPLAY, LAN / Direct IP and Join Direct, types the host's port and joins, all by the driver's
  clicks and keys;
- the driver's lobby query then reads the Lobby page's room: on the host, the guest's row says
  "Needs files" and the footer's list names the guest with the file's label; on the guest, its
  own row says "Needs files" and the host's row "Host", and the file is in its own list; the
  host's record of the guest carries the guest's memory-card offer (published, not shared).

Usage: launcher_lobby_mods.py CORVANE BIOS_ROM DEMO_CUE DEMO_EXE WORK_DIR (status 77: no Xvfb)"""
import hashlib
import json
import os
import shutil
import socket
import subprocess
import sys
import time

from launcher_direct_ip import (CANCEL, CREATE_LOBBY, HOST_LOBBY, JOIN_BUTTON, JOIN_DIRECT, JOIN_PORT, LAN_CARD,
                                NETPLAY, Display, fail, free_port, program_folder)

MANIFEST = """format_version = 10
id = "pack.files"
version = "1.0.0"
name = "Files Pack"
author = "Ann"

[[target]]
game_id = "SCUS-99999"

[[feature]]
id = "hd"
name = "Donor textures"
default_enabled = true

[[resource]]
feature = "hd"
id = "donor"
label = "Donor disc"
format = "file"
required = true
size = %d
sha256 = "%s"
"""
DONOR = b"donor" * 100


def game_toml(exe):
    with open(exe, "rb") as f:
        head = f.read(0x20)
    load, size = int.from_bytes(head[0x18:0x1C], "little"), int.from_bytes(head[0x1C:0x20], "little")
    return ('[game]\nname = "Demo"\nid = "SCUS-99999"\nexe = "DEMO.EXE"\nload_address = "0x%08X"\n'
            'text_size = "0x%X"\nplayers = 2\n\n[recompiler]\nseeds = "s"\n\n[netplay]\ncontent_negotiation = true\n'
            % (load, size))


class Driver:
    """One launcher under the test driver: its TCP port from the port file, one command per line."""

    def __init__(self, port_file, logs, proc):
        self.proc = proc
        self.logs = logs
        end = time.monotonic() + 60
        while time.monotonic() < end and not (os.path.exists(port_file) and open(port_file).read().endswith("\n")):
            if proc.poll() is not None:
                fail("a launcher ended with status %d before its driver listened" % proc.returncode, *logs)
            time.sleep(0.1)
        if not os.path.exists(port_file):
            fail("no driver port", *logs)
        self.sock = socket.create_connection(("127.0.0.1", int(open(port_file).read())), timeout=60)
        self.reader = self.sock.makefile("rb")

    def __call__(self, line):
        self.sock.sendall(line.encode() + b"\n")
        answer = self.reader.readline()
        if not answer:
            fail("the driver closed during %r" % line, *self.logs)
        return json.loads(answer)

    def click(self, at, frames=20):
        self("click:%d,%d" % at)
        self("wait:%d" % frames)
        self("state")


def main():
    if len(sys.argv) != 6:
        print(__doc__)
        sys.exit(2)
    corvane, bios, cue, exe, work = (os.path.abspath(a) for a in sys.argv[1:6])
    if not shutil.which("Xvfb"):
        print("SKIP: no Xvfb")
        sys.exit(77)
    shutil.rmtree(work, ignore_errors=True)
    host_dir, guest_dir = os.path.join(work, "host"), os.path.join(work, "guest")
    for folder, name in ((host_dir, "Ann"), (guest_dir, "Bea")):
        program_folder(folder, corvane, bios, exe, name)
        with open(os.path.join(folder, "bin", "game.toml"), "w") as f:
            f.write(game_toml(exe))
        pkg = os.path.join(folder, "bin", "mods", "installed", "pack.files", "1.0.0")
        os.makedirs(pkg)
        with open(os.path.join(pkg, "manifest.toml"), "w") as f:
            f.write(MANIFEST % (len(DONOR), hashlib.sha256(DONOR).hexdigest()))
    # The host chose its file (a host cannot open a modded room before its own files are there).
    donor = os.path.join(host_dir, "donor.bin")
    with open(donor, "wb") as f:
        f.write(DONOR)
    with open(os.path.join(host_dir, "bin", "mods", "state.toml"), "w") as f:
        f.write('format_version = 2\n\n[[package]]\nid = "pack.files"\nversion = "1.0.0"\n\n[[feature]]\n'
                'package_id = "pack.files"\nid = "hd"\nenabled = true\n[feature.resources]\ndonor = "%s"\n' % donor)
    port = free_port()
    os.makedirs(os.path.join(host_dir, "work", "saves", "netplay"))
    with open(os.path.join(host_dir, "work", "saves", "netplay", "network settings"), "w") as f:
        f.write("preferred_port=%d\n" % port)
    procs = []
    screen = Display()
    try:
        def start(folder):
            logs = (os.path.join(folder, "out.txt"), os.path.join(folder, "err.txt"))
            port_file = os.path.join(folder, "driver.port")
            env = dict(screen.env, DUV_TCP_PORT="0", DUV_TCP_PORT_FILE=port_file)
            p = subprocess.Popen([os.path.join(folder, "bin", "corvane"), "--disc", cue], cwd=os.path.join(folder, "work"),
                                 env=env, stdout=open(logs[0], "w"), stderr=open(logs[1], "w"))
            procs.append(p)
            return Driver(port_file, logs, p)

        def read_logs(*folders):
            return [open(os.path.join(f, n), errors="replace").read() for f in folders for n in ("out.txt", "err.txt")]

        host = start(host_dir)
        host("wait:30")
        for at in (NETPLAY, LAN_CARD):
            host.click(at)
        # Hosting waits for the disc check beside the window: Host Lobby and Create Lobby again
        # until the room file is there (Cancel closes a dialog left open).
        room = os.path.join(host_dir, "bin", "netplay_lan_lobby.txt")
        for _ in range(15):
            host.click(HOST_LOBBY)
            host.click(CREATE_LOBBY, 40)
            if os.path.exists(room):
                break
            host.click(CANCEL)
        if not os.path.exists(room):
            fail("the host's room was never created", *read_logs(host_dir))
        guest = start(guest_dir)
        guest("wait:30")
        for at in (NETPLAY, LAN_CARD, JOIN_DIRECT):
            guest.click(at)
        # The field holds 7777: a double click selects it and the typed port replaces it.
        guest.click(JOIN_PORT, 5)
        guest("click:%d,%d" % JOIN_PORT)
        guest("click:%d,%d" % JOIN_PORT)
        guest("wait:3")
        guest("text:%d" % port)
        guest("wait:5")
        guest("shot:%s" % os.path.join(work, "guest-port.png"))
        for _ in range(5):
            guest.click(JOIN_BUTTON, 60)
            with open(room) as f:
                if "\nBea\n" in f.read():
                    break
        guest("shot:%s" % os.path.join(work, "guest-joined.png"))
        with open(room) as f:
            if "\nBea\n" not in f.read():
                fail("the guest was never seated", *read_logs(host_dir, guest_dir))

        # The standing travels: the guest tells the host, the host tells the room.
        end = time.monotonic() + 60
        seen = {}
        while time.monotonic() < end:
            seen = {"host": host("lobby"), "guest": guest("lobby")}
            rows = {who: {r["name"]: r["status"] for r in seen[who].get("rows", [])} for who in seen}
            if rows["host"].get("Bea") == "Needs files" and rows["guest"].get("Bea") == "Needs files":
                break
            host("wait:30")
        rows = {who: {r["name"]: r["status"] for r in seen[who].get("rows", [])} for who in seen}
        want = {"host": {"Ann": "Host", "Bea": "Needs files"}, "guest": {"Ann": "Host", "Bea": "Needs files"}}
        if rows != want:
            fail("the rooms' rows: %s, want %s" % (rows, want), *read_logs(host_dir, guest_dir))
        if seen["host"].get("needs_files") != "Bea (Donor disc)":
            fail("the host's list of who must select files: %r" % seen["host"].get("needs_files"))
        local = {who: seen[who].get("local_missing") for who in seen}
        if local != {"host": "", "guest": "Donor disc"}:
            fail("the players' own missing files: %s" % local)
        # The guest's memory-card offer reached the host's record: published, not shared.
        cards = {r["name"]: r["card"] for r in seen["host"]["rows"]}
        if cards["Bea"][0] != 1 or cards["Bea"][2] != 0:
            fail("the guest's memory-card offer on the host: %s" % cards)
        print("lobby mods: the host sees %s, the guest %s; the host's list: %s" % (
            rows["host"], rows["guest"], seen["host"]["needs_files"]))
        for d in (guest, host):
            d("quit")
    finally:
        for p in procs:
            if p.poll() is None:
                try:
                    p.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        screen.close()


if __name__ == "__main__":
    main()
