#!/usr/bin/env python3
"""A LAN room across network namespaces on one bridge (tests/support/netns.py; skipped unless
root), each launcher an np_backend_driver process driven through the back end's table as the
launcher drives it, each "machine" with a room file of its own:

- a browse from another machine finds the host's room (the beacon's source address with the
  port it names, the room's name, players, seats and password flag, a measured latency), which
  stays listed while that launcher keeps reading the list;
- joins with a wrong and a right password; three players named "Ann" seated as "Ann",
  "Ann (2)" and "Ann (3)"; a second launcher on the host's machine lists the room from the
  file and joins through it;
- a Python legacy peer speaking only "VRAX1 JOIN" and "VRAX1 LEAVE" gets a "vrax1-" id and a
  seat; naming other players' ids (LEAVE, SEATMOVE) from its address changes nothing;
- the host's seat move and kick, a guest's leave, each seen by the host and the guests;
- the host alone cannot start; with the room's rollback turned off and a guest, the negotiated
  start gives both launchers their launch records (the host's bind on its port, the guest's peer
  the host, the next session), and two headless corvane processes started from those records
  (the netplay_pads disc, as netplay_play.py plays it) play the delay-sync match to the end in
  the two namespaces: both status 0, the checksums equal to the program's host build;
- a guest of a Python host of the old versions reads its VRAX2 and VRAX1 updates.

    lan_lobby_netns.py NP_BACKEND_DRIVER CORVANE BIOS_ROM NETPLAY_PADS_EXE NATIVE WORK_DIR"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "host", "startup"))
import netns  # noqa: E402
import netplay_play as play  # noqa: E402

DRIVER = sys.argv[1]
MATCH = sys.argv[2:7]  # corvane, BIOS, the netplay_pads program, its host build, a work folder
# "no-match" (the sanitizer build): the lobby only; its corvane plays a 2,000-tick match at a
# few ticks a second, far past the test's time, and the normal build plays it.
PLAY_MATCH = sys.argv[7:8] != ["no-match"]
FAILS = []
NET = "10.77.63."
HOST_EP = NET + "1:7777"
ROOM = "lan:" + HOST_EP


def check(cond, what):
    if not cond:
        FAILS.append(what)
        print("FAIL:", what, flush=True)


class Driver:
    """One launcher in a namespace; a command's answer is its JSON line (the start's log lines
    are skipped)."""

    def __init__(self, lab, ns, lanfile, name):
        self.p = lab.start(ns, [DRIVER], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self("lanfile " + lanfile)
        self("name " + name)

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def read(self):
        while True:
            out = self.p.stdout.readline()
            if not out:
                check(False, "the driver answered")
                return {}
            if out.startswith("{"):
                return json.loads(out)

    def __call__(self, line):
        self.send(line)
        return self.read()


def while_pumping(pumped, ms, action):
    """action() while the pumped launchers run their frames for ms."""
    for d in pumped:
        d.send("pump %d" % ms)
    r = action()
    for d in pumped:
        d.read()
    return r


def members(d):
    return [(m["seat"], m["name"]) for m in d("members")["members"]]


def set_seat_count(path, count):
    """The room file with count seats (the new ones empty), published as the host publishes it."""
    with open(path) as f:
        lines = f.read().split("\n")
    old = int(lines[9])
    names, ids, rest = lines[10:10 + old], lines[10 + old:10 + 2 * old], lines[10 + 2 * old:]
    pad = [""] * (count - old)
    text = "\n".join(lines[:9] + [str(count)] + names + pad + ids + pad + rest)
    tmp = path + ".t"
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    os.write(fd, text.encode())
    os.close(fd)
    os.replace(tmp, path)


LEGACY = r"""
import json, socket, sys, time
host = (sys.argv[1], 7777)
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 0))
s.settimeout(0.2)
def ask(text, want, seconds=3):
    s.sendto(text.encode(), host)
    end = time.monotonic() + seconds
    got = []
    while time.monotonic() < end:
        try:
            data, src = s.recvfrom(9000)
        except socket.timeout:
            continue
        got.append(data.decode())
        if data.decode().startswith(want):
            break
    return got
for line in sys.stdin:
    words = line.split()
    if words[0] == "join":
        got = ask("VRAX1 JOIN\nOld Timer\npw\n", "VRAX3 UPDATE\n")
        ups = [g for g in got if g.startswith("VRAX3 UPDATE\n")]
        print(json.dumps(ups[-1] if ups else ""), flush=True)
    elif words[0] == "send":
        s.sendto(line[5:].rstrip("\n").encode().decode("unicode_escape").encode("latin-1"), host)
        print("sent", flush=True)
    elif words[0] == "port":
        print(s.getsockname()[1], flush=True)
"""


class Legacy:
    def __init__(self, lab, ns):
        self.p = lab.start(ns, [sys.executable, "-c", LEGACY, NET + "1"], stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE, text=True)

    def __call__(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()
        return self.p.stdout.readline().strip()


OLD_HOST = r"""
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 7790))
print("ready", flush=True)
end = time.monotonic() + float(sys.argv[1])
s.settimeout(0.1)
while time.monotonic() < end:
    try:
        data, src = s.recvfrom(9000)
    except socket.timeout:
        continue
    if data.startswith(b"VRAX1 PING"):
        s.sendto(b"VRAX1 PONG\n", src)
    elif data.startswith(b"VRAX3 JOIN\n"):
        # The first join gets the VRAX2 room, the repeats the VRAX1 room with the host at seat 1.
        joins = globals().get("joins", 0) + 1
        globals()["joins"] = joins
        s.sendto(b"VRAX2 UPDATE\n3\n0\n0\n4\nOld Host\nBea\n\n" if joins == 1 else
                 b"VRAX1 UPDATE\nOld Host\nBea\n1\n0\n", src)
"""


def record_env(rec):
    """The record's match options that corvane takes as switches."""
    return {"PSX_NET_MODE": "rollback" if rec["rollback"] else "delay", "PSX_NET_PREDICTION": str(rec["prediction"])}


def match_from_records(lab, spaces, records):
    """Two headless corvane processes, one per namespace, started from the two launch records,
    play the netplay_pads match to its end: status 0 and the host build's checksums on both."""
    corvane, bios, exe, native, work = MATCH
    program, iso = play.make_tree(corvane, bios, exe, work, "pads.iso")
    s0, s1 = play.scripts()
    delay = records[0]["delay"]
    want = play.expected(native, s0, s1, delay)
    procs = []
    # Files, not pipes: waiting on one peer's pipes leaves the other's unread, and a peer blocked
    # on a full pipe stops answering (the match then ends on both).
    paths = [[os.path.join(work, "%s%d.log" % (stream, i)) for stream in ("out", "err")] for i in (0, 1)]
    files = [[open(path, "w") for path in pair] for pair in paths]
    t0 = time.monotonic()
    for ns, rec, words, logs in zip(spaces, records, (s0, s1), files):
        script = os.path.join(work, "slot%d.pads" % rec["local_slot"])
        play.write_script(script, words)
        procs.append(play.peer(program, iso, work, rec["local_slot"], rec["bind"], rec["peer"], script,
                               record_env(rec), prefix=("ip", "netns", "exec", ns), delay=rec["delay"],
                               extra_args=("--net-session-id", str(rec["session"])), logs=logs))
    try:
        for p in procs:
            p.wait(timeout=600)
    finally:
        play.stop(procs)
        for pair in files:
            for f in pair:
                f.close()
    outs = [[open(path, errors="replace").read() for path in pair] for pair in paths]
    took = time.monotonic() - t0
    for rec, p, (out, err) in zip(records, procs, outs):
        ok = p.returncode == 0 and play.sums(out) == want and "netplay mode=rollback" not in out
        check(ok, "slot %d from its launch record: status %d, checksums %s, want %s" % (
            rec["local_slot"], p.returncode, play.sums(out), want))
        if not ok:
            sys.stderr.write(out[-4000:] + "\n----\n" + err[-4000:] + "\n")
    print("the match from the launch records: %d equal checksums in %.1f s" % (len(want), took), flush=True)
    shutil.rmtree(work, ignore_errors=True)


def main():
    with netns.Lab() as lab:
        hub = lab.bridge("hub")
        spaces = {}
        for i, name in enumerate(["h", "a", "b", "c", "s"]):
            ns = lab.namespace(name)
            dev = lab.attach(ns, hub, "%s%d/24" % (NET, i + 1))
            # The limited broadcast needs a route, as a LAN's default route gives it.
            subprocess.run(["ip", "-n", ns, "route", "add", "255.255.255.255/32", "dev", dev], check=True)
            spaces[name] = ns
        files = tempfile.mkdtemp(prefix="lan_lobby_netns")
        try:
            lan_room(lab, spaces, files)
        finally:
            shutil.rmtree(files, ignore_errors=True)
    if FAILS:
        print("%d failure(s)" % len(FAILS))
        sys.exit(1)
    print("all passed")


def lan_room(lab, spaces, files):
    hf = os.path.join(files, "h.txt")
    host = Driver(lab, spaces["h"], hf, "Host")
    r = host("create Den 0.0.0.0:7777 lan")
    check(r["rc"] == 0 and r["bind"] == "0.0.0.0:7777", "the host's room: %s" % r)
    check(oct(os.stat(hf).st_mode & 0o777) == "0o600", "the room file is 0600")
    set_seat_count(hf, 6)
    ann = [Driver(lab, spaces[n], os.path.join(files, n + ".txt"), "Ann") for n in ("a", "b", "c")]

    # Browse from another machine.
    a = ann[0]
    a("list")
    rows = while_pumping([host], 2500, lambda: (a("pump 600"), a("rows"))[1])
    lan = [x for x in rows["rows"] if x and x["id"].startswith("lan:")]
    check(len(lan) == 1 and lan[0]["id"] == ROOM and lan[0]["name"] == "LAN - Den" and lan[0]["players"] == 1
          and lan[0]["slots"] == 6 and lan[0]["password"] == 1 and 0 <= lan[0]["rtt"] < 600,
          "the browsed row: %s" % rows)

    # While the launcher reads the list it browses again at the hosts' beacon period, so the
    # row outlives the 8000 ms a row is kept without a beacon.
    def keep_reading(seconds):
        end = time.monotonic() + seconds
        got = None
        while time.monotonic() < end:
            a("pump 500")
            got = a("rows")
        return got
    rows = while_pumping([host], 10500, lambda: keep_reading(9.5))
    lan = [x for x in rows["rows"] if x and x["id"].startswith("lan:")]
    check(len(lan) == 1 and lan[0]["id"] == ROOM, "the row still listed after 9.5 s of reading: %s" % rows)

    # Joins: a wrong password, then three Anns.
    r = while_pumping([host], 2500, lambda: a("join %s - wrong" % ROOM))
    check(r["rc"] == -2, "a wrong password gives -2: %s" % r)
    took = []
    for d in ann:
        t0 = time.monotonic()
        r = while_pumping([host], 2500, lambda: (d("join %s - pw" % ROOM), took.append(time.monotonic() - t0))[0])
        if r["rc"] == -3:
            # The join waits 750 ms for the ping and 1,000 ms for the answer; on a machine
            # this loaded the host's first frames can miss both once.
            print("note: a join timed out once; asked again", flush=True)
            r = while_pumping([host], 2500, lambda: d("join %s - pw" % ROOM))
        check(r["rc"] == 0, "an Ann joins: %s" % r)
    print("join latency on the bridge (ping, join, first update, each way through the driver's pipe): %s ms"
          % ", ".join("%.1f" % (t * 1000) for t in took), flush=True)
    while_pumping(ann, 800, lambda: host("pump 800"))
    want = [(0, "Host"), (1, "Ann"), (2, "Ann (2)"), (3, "Ann (3)")]
    check(members(host) == want, "unique names on the host: %s" % members(host))
    check(members(ann[2]) == want, "the third guest sees the room: %s" % members(ann[2]))
    check(ann[1]("room")["in"] == 1 and ann[1]("room")["host"] == 0, "a guest is in the room, not its host")

    # A second launcher on the host's machine lists the room from the file and joins through it.
    same = Driver(lab, spaces["h"], hf, "Sam")
    same("list")
    rows = while_pumping([host], 1500, lambda: (same("pump 500"), same("rows"))[1])
    ids = [x["id"] for x in rows["rows"] if x]
    check("lan:0.0.0.0:7777" in ids, "the room file's row on the same machine: %s" % rows)
    r = while_pumping([host], 2500, lambda: same("join lan:0.0.0.0:7777 - pw"))
    check(r["rc"] == 0, "the same-machine guest joins: %s" % r)
    check((4, "Sam") in members(host), "Sam seated through the file: %s" % members(host))

    # The legacy peer: an id of its own and a seat; other players' ids from its address do nothing.
    old = Legacy(lab, spaces["s"])
    up = json.loads(while_pumping([host], 2500, lambda: old("join")) or '""')
    check("\nvrax1-0a4d3f05-" in up and "\nOld Timer\n" in up, "the legacy peer's id and name: %r" % up)
    check((5, "Old Timer") in members(host), "the legacy peer seated: %s" % members(host))
    before = members(host)
    text = open(hf).read().split("\n")
    first_id = text[10 + 6 + 1]  # seat 1's id
    for spoof in ("VRAX3 LEAVE\\n%s\\n" % first_id, "VRAX5 SEATMOVE\\n%s\\n5\\n" % first_id,
                  "VRAX1 LEAVE\\nAnn\\n"):
        while_pumping([host], 300, lambda: old("send " + spoof))
    check(members(host) == before, "requests in other players' names change nothing: %s" % members(host))
    while_pumping([host], 300, lambda: old("send VRAX1 LEAVE\\n"))
    check((5, "Old Timer") not in members(host) and len(members(host)) == len(before) - 1,
          "the legacy peer's own leave frees its seat only: %s" % members(host))

    # Seat move and kick by the host; a guest leaves.
    r = host("move 3 5")
    check(r["rc"] == 0, "the host moves Ann (3) to seat 5: %s" % r)
    r = host("kick 2")
    check(r["rc"] == 0, "the host kicks Ann (2): %s" % r)
    while_pumping([host], 800, lambda: (ann[1]("pump 600"), ann[2]("pump 600")))
    check(ann[1]("room")["in"] == 0, "the kicked guest is out")
    # (Ann (3) repeats its join as "Ann": with "Ann (2)" free again it may carry that name.)
    moved = [m for m in members(ann[2]) if m[0] == 5]
    check(len(moved) == 1 and moved[0][1].startswith("Ann") and 2 not in [m[0] for m in members(ann[2])],
          "the moved guest sees its seat, the kicked one gone: %s" % members(ann[2]))
    while_pumping([host], 800, lambda: ann[2]("leave"))
    while_pumping([host], 300, lambda: same("leave"))
    host("pump 300")
    check(members(host) == [(0, "Host"), (1, "Ann")], "left: %s" % members(host))

    # Start: the negotiated form, and both launch records. The records carry the room's
    # rollback option (on by default); the match below is a delay-sync one.
    check(host("rollback 0")["rollback"] == 0, "the room's rollback turned off")
    r = host("start")
    check(r["rc"] == 0, "the host starts with a guest: %s" % r)
    # The launcher polls for the launch every frame: the host at once, the guest as the start arrives.
    lh = host("launch")
    la = a("launch 1000")
    check(lh.get("pending") == 1 and lh["bind"] == "0.0.0.0:7777" and lh["peer"] == "" and lh["local_slot"] == 0
          and lh["session"] == 2 and lh["seats"][:3] == [0, 1, -1], "the host's launch record: %s" % lh)
    check(la.get("pending") == 1 and la["bind"] == "0.0.0.0:0" and la["peer"] == HOST_EP and la["local_slot"] == 1
          and la["session"] == 2 and la["seats"][:3] == [0, 1, -1] and la["bios"] == "openbios",
          "the guest's launch record: %s" % la)
    check(lh.get("rollback") == 0 and la.get("rollback") == 0 and lh.get("delay") == la.get("delay")
          and lh.get("seat_count") == la.get("seat_count") == 2 and lh.get("players") == la.get("players") == 2,
          "both records ask for the same delay-sync match: %s %s" % (lh, la))
    host("leave")
    check(not os.path.exists(hf), "the host's leave removes its room file")
    if lh.get("pending") == 1 and la.get("pending") == 1 and PLAY_MATCH:
        match_from_records(lab, (spaces["h"], spaces["a"]), (lh, la))

    # A guest of an old-version host reads VRAX2 and then VRAX1 updates.
    oh = lab.start(spaces["s"], [sys.executable, "-c", OLD_HOST, "8"], stdout=subprocess.PIPE, text=True)
    check(oh.stdout.readline().strip() == "ready", "the old host listens")
    bea = ann[1]
    bea("name Bea")
    r = bea("join lan:%s5:7790 - pw" % NET)
    check(r["rc"] == 0, "joined by name from a VRAX2 update: %s" % r)
    check(members(bea) == [(0, "Old Host"), (1, "Bea")], "the VRAX2 room: %s" % members(bea))
    bea("pump 600")
    check(members(bea) == [(0, "Bea"), (1, "Old Host")], "the VRAX1 room with the host at seat 1: %s" % members(bea))


main()
