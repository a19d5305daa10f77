"""A scripted rollback peer on one UDP socket, built on the datagram model (proto_model.py): it
links with one real corvane over loopback (HELLO/READY/START, the content agreement, the memory
card probe), plays one seat whose pad words come from a table by tick, echoes the frame digests,
input confirmations and resolutions corvane sends (so both sides agree unless a case says
otherwise), and hands every other rollback control message to the case that drives it."""
import os
import select
import socket
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
import proto_model as pm  # noqa: E402

SESSION = 1
PLAYERS = 2
CONTENT_KIND = 4
HEADER = struct.Struct("<IHI")
BLANK_CARDS = (0x40004, 0x7258E36B)  # size and FNV-1a of a guest's pair of blank memory cards


def pad_payload(word):
    """The match layer's 8-byte pad: buttons, both sticks centred, a digital pad, valid."""
    return struct.pack("<HBBBBBB", word, 0x80, 0x80, 0x80, 0x80, 1, 1)


class Msg:
    """One decoded rollback control datagram (the fields this peer reads)."""

    def __init__(self, mtype, slot, body, at):
        self.type, self.slot, self.at = mtype, slot, at
        if mtype == 20:
            self.corrected, self.kind, self.flags, self.epoch, self.mismatch, self.load, self.target = \
                struct.unpack_from("<BBBIIII", body)
        elif mtype == 21:
            self.seat, self.count, self.epoch, self.base, self.target, self.first = struct.unpack_from("<BHIIII", body)
        elif mtype == 22:
            _, self.epoch, self.load, self.core, self.ready, self.av, self.ext = struct.unpack_from("<BIIIIII", body)
        elif mtype == 23:
            self.agree, self.epoch, self.tip, self.core, self.av = struct.unpack_from("<BIIII", body)
        elif mtype == 25:
            self.tick = struct.unpack_from("<I", body, 1)[0]


class Peer:
    def __init__(self, slot, port, corvane_port, words, delay):
        self.slot, self.words, self.delay = slot, words, delay
        self.dest = ("127.0.0.1", corvane_port)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", port))
        self.sock.setblocking(False)
        self.running = False
        self.peer_ready = False
        self.remote_tip = 0          # corvane's newest local input tick
        self.sent_tip = -1
        self.last_hello = self.last_bundle = self.last_probe = 0.0
        self.commits = {}            # tick -> corvane's frame digest
        self.commit_override = {}    # tick -> the digest this peer claims instead
        self.card_reply = None       # corvane's answer to this host's memory card probe
        self.rb = []                 # rollback control messages from corvane (Msg), oldest first
        self.resolved = 0            # the highest RB_RESOLVED corvane advertised
        self.aborts = {}             # epoch -> (class, realign tick) of every abort corvane sent
        self.sent = 0
        self.cap = None              # while set, no input past this tick goes out
        self.ahead = 0               # ticks this seat's inputs run ahead of corvane's

    # --- sending -------------------------------------------------------------------------------
    def raw(self, d):
        self.sock.sendto(d, self.dest)
        self.sent += 1

    def send(self, mtype, **f):
        d = pm.ENCODERS[mtype](dict({"tag": pm.TAG, "session": SESSION, "slot": self.slot}, **f))
        # The rollback control types carry the session's rollback epoch (0: no state reload).
        self.raw(pm.tag_epoch(d, 0) if mtype in pm.RB_TYPES else d)

    def sync(self, kind, epoch, mismatch=0, load=0, target=0, corrected=0, flags=0):
        self.send(20, rb_corrected_slot=corrected, rb_kind=kind, rb_flags=flags, rb_a=epoch, rb_b=mismatch,
                  rb_c=load, rb_d=target)

    def seal_rows(self, epoch, base, target, seat, first, rows):
        self.send(21, seal_seat=seat, rb_a=epoch, rb_b=base, rb_d=target, seal_first=first, seal_rows=rows)

    def baseline(self, epoch, load, core, ready, av, ext):
        self.send(22, rb_a=epoch, rb_c=load, rb_e=core, rb_f=ready, rb_g=av, rb_h=ext)

    def post(self, epoch, tip, core, av, agree=1):
        self.send(23, post_agree=agree, rb_a=epoch, rb_d=tip, rb_e=core, post_second=av)

    def word(self, tick):
        return self.words[tick] if tick < len(self.words) else 0xFFFF

    def bundle(self):
        """The newest (up to 21) of this seat's inputs through corvane's own tip."""
        tip = max(self.remote_tip + self.ahead, self.delay - 1)
        if self.cap is not None:
            tip = min(tip, self.cap)
        first = max(0, tip - 20)
        inputs = [{"tick": t, "payload": (b"" if t < self.delay else pad_payload(self.word(t))).hex()}
                  for t in range(first, tip + 1)]
        self.send(4, rb_epoch=0, highest_tick=tip, inputs=inputs, acks=[])
        self.sent_tip = tip

    # --- receiving -----------------------------------------------------------------------------
    def handle(self, d, now):
        if len(d) < 15 or pm.fnv1a(d[:-4]) != struct.unpack_from("<I", d, len(d) - 4)[0]:
            return
        tag, mtype, session = HEADER.unpack_from(d)
        if tag != pm.TAG or session != SESSION:
            return
        slot = d[10]
        body = d[11:-4]
        if mtype == 1:
            self.peer_ready = True
        elif mtype == 2:
            self.peer_ready = True
            if self.slot == 0 and self.running:
                self.send(3, start_tick=0)
        elif mtype == 3:
            self.running = True
        elif mtype == 4:
            # The newest entry of the newest bundle: a rewind moves corvane's tip back.
            count, at, newest = body[0], 7, 0
            for _ in range(count):
                if at + 6 > len(body):
                    break
                tick, n = struct.unpack_from("<IH", body, at)
                newest = max(newest, tick)
                at += 6 + n
            self.remote_tip = newest
        elif mtype == 6:
            self.raw(pm.seal(d[:10] + bytes([self.slot]) + d[11:-4]))
        elif mtype == 12 and self.slot == 0:
            self.card_reply = struct.unpack_from("<BBBII", body)
            self.send(14, state_kind=self.card_reply[0], state_flags=0, state_size=self.card_reply[3],
                      state_checksum=self.card_reply[4])
        elif mtype == 11:
            kind, flags, _, size, crc = struct.unpack_from("<BBBII", body)
            self.send(12, state_kind=kind, state_flags=flags, has_blob=1, state_size=size, state_checksum=crc)
        elif 20 <= mtype <= 25:
            if mtype == 24:
                tick, digest = struct.unpack_from("<II", body, 1)
                self.commits[tick] = digest
                claim = self.commit_override.get(tick, digest)
                if claim is not None:
                    self.send(24, commit_tick=tick, commit_digest=claim)
                return
            m = Msg(mtype, slot, body, now)
            if mtype == 20 and m.kind == CONTENT_KIND:
                self.sync(CONTENT_KIND, m.epoch, m.mismatch, m.load, (1 << PLAYERS) - 1, self.slot, m.flags)
                return
            if mtype == 20 and m.kind == 2:
                self.aborts.setdefault(m.epoch, (m.mismatch, m.load))
            if mtype == 25:
                self.resolved = max(self.resolved, m.tick)
                self.send(25, resolved_tick=m.tick)
            self.rb.append(m)

    def pump(self, wait=0.005):
        now = time.monotonic()
        r, _, _ = select.select([self.sock], [], [], wait)
        while r:
            try:
                d = self.sock.recv(2048)
            except BlockingIOError:
                break
            self.handle(d, now)
        if not self.running:
            if now - self.last_hello > 0.1:
                self.last_hello = now
                self.send(1, player_count=PLAYERS, input_delay=self.delay)
                self.send(2)
                if self.slot == 0 and self.peer_ready:
                    self.running = True
                    self.send(3, start_tick=0)
        if self.running and self.slot == 0 and not self.card_reply and now - self.last_probe > 0.1:
            # Fresh run folders hold blank cards on both sides: probe with the blank pair's digest.
            self.last_probe = now
            self.send(11, state_kind=2, state_flags=0, answered_mask=0, state_size=BLANK_CARDS[0],
                      state_checksum=BLANK_CARDS[1])
        if self.running and (self.remote_tip != self.sent_tip or now - self.last_bundle > 0.015):
            self.last_bundle = now
            self.bundle()

    def run(self, seconds, until=None):
        """Pumps for up to the seconds; with until, returns its first true result (None on time-out)."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.pump()
            if until:
                got = until()
                if got:
                    return got
        return None

    def sim(self):
        """corvane's session tick as its inputs show it."""
        return max(0, self.remote_tip - self.delay)

    def take(self, pred):
        """The rollback messages matching pred, removed from the queue."""
        got = [m for m in self.rb if pred(m)]
        self.rb = [m for m in self.rb if not pred(m)]
        return got

    def bye(self):
        for _ in range(3):
            self.send(7)

    def close(self):
        self.sock.close()
