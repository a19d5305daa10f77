#!/usr/bin/env python3
"""Models of the rollback primitives, written from their definitions: the 128-tick frame-digest
window, the input history, the input contract's rules with the six policy hooks, the rollback
episode object with its quorum, and the snapshot ring.

    rb_prims_model.py TRANSCRIPT

replays a transcript written by the library's side (one operation a line, "name args... =
answers...", then "state ..." lines with every field of the record) through the model and
exits 0 when every answer and the final state agree; otherwise it names the first line that
differs, with both answers."""
import sys

M32 = 0xFFFFFFFF


def s8(v):
    v &= 0xFF
    return v - 256 if v >= 128 else v


def mag(v):
    return -v if v < 0 else v


def sign(v):
    return (v > 0) - (v < 0)


def mix32(h):
    h &= M32
    h ^= h >> 16
    h = (h * 0x7FEB352D) & M32
    h ^= h >> 15
    h = (h * 0x846CA68B) & M32
    h ^= h >> 16
    return h


# A frame is a list: tick, buttons, lx, ly, predicted, present, pad type, rx, ry, 3 reserved.
TICK, BUTTONS, LX, LY, PRED, PRES, PAD, RX, RY = range(9)


def zero_frame(tick=0):
    return [tick, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0]


# ---------------------------------------------------------------- frame-digest window

class Window:
    def __init__(self):
        self.mask = 0
        self.reset()

    def reset(self):
        self.lt = [0] * 128
        self.ld = [0] * 128
        self.lp = [0] * 128
        self.pt = [0] * 128
        self.pd = [0] * 128
        self.pp = [0] * 128
        self.r = 0
        self.resolved = 0
        self.pending = [0] * 128
        self.answered = [0] * 128
        self.disagree = [0] * 128
        self.seat = [[0] * 8 for _ in range(128)]

    def local_holds(self, t):
        e = t % 128
        return self.lp[e] and self.lt[e] == t

    def peer_holds(self, t):
        e = t % 128
        return self.pp[e] and self.pt[e] == t

    def confirmable(self, t):
        e = t % 128
        return (self.local_holds(t) and self.peer_holds(t) and self.ld[e] == self.pd[e]
                and not self.disagree[e])

    def first_unconfirmed(self):
        if self.resolved and self.r == M32:
            return None
        return (self.r + 1) & M32 if self.resolved else 0

    def advance(self):
        n = self.first_unconfirmed()
        if n is None:
            return
        last = None
        while self.confirmable(n):
            last = n
            n = (n + 1) & M32
            if n == 0:
                break
        if last is not None:
            self.r = last
            self.resolved = 1

    def note_local(self, t, d):
        e = t % 128
        self.lt[e], self.ld[e], self.lp[e] = t, d, 1
        self.advance()

    def note_peer(self, t, d):
        e = t % 128
        self.pt[e], self.pd[e], self.disagree[e], self.pp[e] = t, d, 0, 1
        self.advance()

    def note_peer_from(self, s, t, d):
        if self.mask == 0:
            self.note_peer(t, d)
            return
        if s > 7 or not (self.mask >> s) & 1:
            return
        e = t % 128
        if self.pending[e] != t or self.answered[e] == 0:
            self.pending[e] = t
            self.answered[e] = 0
            if self.pt[e] != t:
                self.pp[e] = 0
        self.seat[e][s] = d
        self.answered[e] |= 1 << s
        if self.answered[e] & self.mask != self.mask:
            return
        seats = [x for x in range(8) if (self.mask >> x) & 1]
        agreed = self.seat[e][seats[0]]
        dis = int(any(self.seat[e][x] != agreed for x in seats[1:]))
        self.pt[e], self.pd[e], self.disagree[e], self.pp[e] = t, agreed, dis, 1
        self.advance()

    def resolved_through(self):
        return self.r if self.resolved else 0

    def peek(self):
        n = self.first_unconfirmed()
        if n is None or not self.local_holds(n) or not self.peer_holds(n):
            return [0]
        e = n % 128
        local = self.ld[e]
        if local == self.pd[e] and not self.disagree[e]:
            return [0]
        peer = self.pd[e]
        if self.disagree[e]:
            for x in range(8):
                if (self.mask >> x) & 1 and self.seat[e][x] != local:
                    peer = self.seat[e][x]
                    break
        return [1, n, local, peer]

    def heal(self):
        if not self.resolved or self.r == M32:
            return 0
        nxt = (self.r + 1) & M32
        if self.local_holds(nxt) or self.peer_holds(nxt):
            return 0
        best = None
        for e in range(128):
            if not (self.lp[e] and self.pp[e] and self.lt[e] == self.pt[e]):
                continue
            t = self.lt[e]
            if t <= self.r:
                continue
            if self.ld[e] != self.pd[e] or self.disagree[e]:
                return 0
            best = t if best is None else max(best, t)
        if best is None:
            return 0
        self.r = best
        return 1

    def run(self, op, a):
        ans = []
        if op == 'nl':
            self.note_local(a[0], a[1])
        elif op == 'np':
            self.note_peer(a[0], a[1])
        elif op == 'npf':
            self.note_peer_from(a[0], a[1], a[2])
        elif op == 'mask':
            self.mask = a[0] & 0xFF
            ans.append(self.mask)
        elif op == 'reset':
            self.reset()
        elif op == 'prime':
            self.reset()
            self.r, self.resolved = a[0], 1
        elif op == 'confirm':
            ans.append(int(bool(self.resolved) and a[0] <= self.r))
        elif op in ('ld', 'pd'):
            t = a[0]
            holds = self.local_holds(t) if op == 'ld' else self.peer_holds(t)
            ans.append(int(bool(holds)))
            if holds:
                ans.append((self.ld if op == 'ld' else self.pd)[t % 128])
        elif op == 'peek':
            ans += self.peek()
        elif op == 'heal':
            ans.append(self.heal())
        else:
            raise ValueError(op)
        return ans + [self.resolved, self.resolved_through()]

    def state(self):
        out = ['resolved %d %d mask %d' % (self.resolved, self.r, self.mask)]
        for e in range(128):
            out.append('entry %s' % ' '.join(str(v) for v in [
                e, self.lt[e], self.ld[e], self.lp[e], self.pt[e], self.pd[e], self.pp[e],
                self.pending[e], self.answered[e], self.disagree[e]] + self.seat[e]))
        return out


# ---------------------------------------------------------------- input history

class History:
    def __init__(self):
        self.reset(4)

    def reset(self, n):
        self.frames = [[zero_frame() for _ in range(128)] for _ in range(8)]
        self.slots = 1 if n < 2 else min(n, 8)
        self.invented = 0
        self.promoted = 0
        self.neutral = [[0, 0xFFFF] + [0] * 10 for _ in range(8)]

    def slot_ok(self, s):
        return 0 <= s < self.slots

    def held(self, s, t):
        f = self.frames[s][t % 128]
        return f if f[PRES] and f[TICK] == t else None

    def invent(self, s, t, hold):
        if not self.slot_ok(s):
            return [0]
        n = self.neutral[s]
        f = [t, n[BUTTONS], n[LX], n[LY], 1, 1, n[PAD], n[RX], n[RY], 0, 0, 0]
        for k in range(1, min(t, 127) + 1):
            last = self.held(s, t - k)
            if last is None:
                continue
            if hold:
                f[BUTTONS], f[LX], f[LY], f[RX], f[RY] = last[BUTTONS], last[LX], last[LY], last[RX], last[RY]
            f[PAD] = last[PAD]
            break
        self.frames[s][t % 128] = f
        self.invented = (self.invented + 1) & M32
        return [1] + f

    def run(self, op, a):
        ans = []
        if op == 'reset':
            self.reset(a[0])
        elif op == 'neutral':
            s, f = a[0], a[1:]
            if 0 <= s <= 7:
                self.neutral[s] = [0, f[BUTTONS], f[LX], f[LY], 0, 0, f[PAD], f[RX], f[RY], 0, 0, 0]
                ans.append(1)
            else:
                ans.append(0)
        elif op in ('put', 'promote'):
            s, f = a[0], list(a[1:])
            if not self.slot_ok(s) or not f[PRES]:
                ans.append(0)
            else:
                f[PRES] = 1
                if op == 'promote':
                    f[PRED] = 0
                    self.promoted = (self.promoted + 1) & M32
                self.frames[s][f[TICK] % 128] = f
                ans.append(1)
        elif op == 'get':
            s, t = a
            f = self.held(s, t) if self.slot_ok(s) else None
            ans += [1] + f if f else [0]
        elif op in ('hold', 'idle'):
            ans += self.invent(a[0], a[1], op == 'hold')
        elif op == 'contract':
            f = a
            ans += [f[TICK], f[BUTTONS], f[LX], f[LY], 1 if f[PRED] else 0]
        else:
            raise ValueError(op)
        return ans + [self.slots, self.invented, self.promoted]

    def state(self):
        out = []
        for s in range(8):
            for e in range(128):
                out.append('frame %d %d %s' % (s, e, ' '.join(map(str, self.frames[s][e]))))
            out.append('neutral %d %s' % (s, ' '.join(map(str, self.neutral[s]))))
        out.append('counts %d %d %d' % (self.slots, self.invented, self.promoted))
        return out


# ---------------------------------------------------------------- input contract

DEFAULTS = dict(dz=12, loose=14, jitter=3, drift=12, analog=12, intent=8, reserved=14, flip=4,
                jump=40, dash=56, marker=85)
PARAM_NAMES = ['dz', 'loose', 'jitter', 'drift', 'analog', 'intent', 'reserved', 'flip', 'jump', 'dash',
               'marker']


class CFrame:
    def __init__(self, v):
        self.tick, self.buttons, self.x, self.y, self.predicted = v


def at_marker(v, p):
    return p['marker'] != 0 and (v == p['marker'] or v == -p['marker'])


def inside(f, d):
    return mag(f.x) <= d and mag(f.y) <= d


def bigger_axis(f):
    return max(mag(f.x), mag(f.y))


def looks_analog(x, y, p):
    return (mag(x) > p['analog'] or mag(y) > p['analog']) and not at_marker(x, p) and not at_marker(y, p)


def opposite(a, b, p):
    return mag(a) >= p['intent'] and mag(b) >= p['intent'] and sign(a) * sign(b) < 0


def same_intent(px, py, ax, ay, p):
    return looks_analog(px, py, p) and looks_analog(ax, ay, p) and not opposite(px, ax, p) \
        and not opposite(py, ay, p)


def dash_disagree(px, ax, p):
    g = p['dash']
    if g < 1:
        return False
    if (mag(px) < g) != (mag(ax) < g):
        return True
    return mag(px) >= g and mag(ax) >= g and ax != 0 and sign(px) != sign(ax)


def is_release(P, A, d):
    if inside(P, d):
        return False
    if inside(A, d):
        return True
    return d + bigger_axis(A) < bigger_axis(P)


def significant(P, A, flag, p):
    if P.buttons != A.buttons:
        return True
    d = p['loose'] if flag else p['dz']
    if flag and p['marker'] != 0:
        if at_marker(P.y, p) and not at_marker(A.y, p) and mag(P.x) <= 14 and mag(A.y) <= 25 and mag(A.x) < 15:
            return False
        if at_marker(P.x, p) and not at_marker(A.x, p) and mag(P.y) <= 14 and mag(A.x) <= 25 and mag(A.y) < 15:
            return False
    if inside(P, d):
        return mag(A.x) > d or mag(A.y) > d or mag(A.x) > 25 or mag(A.y) > 25
    if mag(P.x) > p['flip'] and mag(A.x) > p['flip'] and sign(P.x) != sign(A.x):
        return True
    dx, dy = mag(P.x - A.x), mag(P.y - A.y)
    if dx > p['jump'] or dy > p['jump']:
        return True
    if d != 0:
        return dx > d or dy > d
    return dx != 0 or dy != 0


def classify(P, A, p):
    if P.buttons != A.buttons:
        return 0
    d = p['dz']
    if not inside(P, d) and (inside(A, d) or d + bigger_axis(A) < bigger_axis(P)):
        return 1
    if inside(P, p['loose']) and not inside(A, p['loose']):
        return 2
    beyond = lambda f: mag(f.x) > p['analog'] or mag(f.y) > p['analog']
    if (not beyond(P) or not beyond(A) or any(at_marker(v, p) for v in (P.x, P.y, A.x, A.y))
            or opposite(P.x, A.x, p) or opposite(P.y, A.y, p)):
        return 5
    dx, dy = mag(P.x - A.x), mag(P.y - A.y)
    if p['jitter'] != 0 and dx <= p['jitter'] and dy <= p['jitter']:
        return 3
    if p['jitter'] < p['drift'] and dx <= p['drift'] and dy <= p['drift']:
        return 4
    return 5


def decide(P, A, flag, p, answers):
    """The decision with a policy whose hook n answers bit n-1 of answers (None: no policy);
    returns the code and the hooks' calls as the library's side records them."""
    trace = []

    def hook(n, *args):
        if answers is None:
            return False
        trace.extend((n,) + args)
        return bool((answers >> (n - 1)) & 1)

    def code():
        d = p['dz']
        if P.tick == A.tick and P.buttons == A.buttons and P.x == A.x and P.y == A.y:
            return 1 if answers is not None and P.predicted and hook(1, 1 if flag else 0) else 2
        if P.buttons == A.buttons and hook(2, 1 if flag else 0):
            return 3
        if not flag:
            hook_dz = d
            if not inside(P, d):
                if inside(A, d) or d + bigger_axis(A) < bigger_axis(P):
                    return 0
                hook_dz = d + bigger_axis(A)
            if hook(6, hook_dz):
                return 8
            return 0 if significant(P, A, False, p) else 9
        if P.buttons != A.buttons:
            return 0
        if not inside(P, d) and (inside(A, d) or d + bigger_axis(A) < bigger_axis(P)):
            return 0
        beyond = lambda f: mag(f.x) > p['analog'] or mag(f.y) > p['analog']
        if (not beyond(P) or any(at_marker(v, p) for v in (P.x, P.y, A.x, A.y)) or not beyond(A)
                or not same_intent(P.x, P.y, A.x, A.y, p) or dash_disagree(P.x, A.x, p)):
            return 0
        dx, dy = mag(A.x - P.x), mag(A.y - P.y)
        if hook(3, dx, dy, p['jitter'], P.predicted):
            return 4
        if hook(4):
            return 0
        if not P.predicted:
            if p['jitter'] != 0 and dx <= p['jitter'] and dy <= p['jitter']:
                return 5
            if p['jitter'] < p['drift'] and dx <= p['drift'] and dy <= p['drift']:
                return 6
        elif dx <= p['drift'] and dy <= p['drift'] and hook(5):
            return 7
        return 0

    c = code()
    return [c, ':'] + trace


class Contract:
    def run(self, op, a):
        p = dict(zip(PARAM_NAMES, a[1:12]))
        if a[0] == 0:
            p = dict(DEFAULTS)  # a null record reads the defaults
        P, A = CFrame(a[12:17]), CFrame(a[17:22])
        flag = a[22]
        if op == 'analog':
            return [int(looks_analog(P.x, P.y, p))]
        if op == 'intent':
            return [int(same_intent(P.x, P.y, A.x, A.y, p))]
        if op == 'dash':
            return [int(dash_disagree(P.x, A.x, p))]
        if op == 'release':
            return [int(is_release(P, A, a[23]))]
        if op == 'significant':
            return [int(significant(P, A, flag, p))]
        if op == 'classify':
            return [classify(P, A, p)]
        if op == 'decide':
            return decide(P, A, flag, p, a[24] if a[23] else None)
        raise ValueError(op)

    def state(self):
        return []


# ---------------------------------------------------------------- episode object and quorum

def host_row(seat, tick, gen):
    """The stream host's input row, as rb_stream_row makes it."""
    h = mix32((seat * 0x9E3779B1) ^ (tick * 0x85EBCA77) ^ (gen * 0xC2B2AE3D))
    if h & 7 == 0:
        return None
    h2 = mix32(h + 1)
    f = zero_frame()
    f[TICK] = tick ^ 0x55 if (h >> 8) & 1 else tick
    f[PRES] = int((h >> 4) & 3 != 0)
    f[PRED] = int((h >> 6) & 3 == 0)
    f[BUTTONS] = h2 & 0xFFFF
    f[LX] = s8(h2 >> 16)
    f[LY] = s8(h2 >> 24)
    f[PAD] = (h >> 9) & 3
    f[RX] = (h >> 11) & 0xFF
    f[RY] = (h >> 19) & 0xFF
    f[10] = 7 if (h >> 27) & 1 else 0
    return f


def received(f):
    return bool(f[PRES]) and not f[PRED]


class Rollback:
    def __init__(self):
        self.gen = 0
        self.calls = 0
        self.obj = None
        self.create([1, 2, 0, 4, 8, 0, 0, 0], 0)
        self.q = dict(mask=0x0F, epoch=1, answered=0, ready=0, values=[[0] * 4 for _ in range(8)])

    # -- life
    def create(self, c, missing):
        local, delay, cap, seats, runway, slack, depth, mask = c
        if missing:
            return False
        if cap == 0 or cap > 64:
            cap = 64
        if seats == 0:
            seats = 2
        seats = min(seats, 8)
        asked_runway = runway
        runway = min(runway, 32)
        if slack == M32:
            slack = 0
        elif slack == 0:
            slack = 2 if asked_runway != 0 else 0
        elif slack > 8:
            slack = 8
        if depth == 0:
            depth = 16
        depth = min(depth, 32)
        if local > seats:
            return False
        self.obj = dict(config=[local, delay, cap, seats, runway, slack, depth, mask], phase=0, epoch=0,
                        mismatch=0, load=0, target=0, corrected=-1, local_origin=0, from_peer=0, flags=0,
                        rows=[[zero_frame() for _ in range(8)] for _ in range(cap)], span=0, base=0, sealed=0,
                        authority=[0] * 8, resolved=0, events=[[0] * 7 for _ in range(8)], read=0, write=0)
        return True

    def cfg(self, name):
        i = ['local', 'delay', 'cap', 'seats', 'runway', 'slack', 'depth', 'mask'].index(name)
        return self.obj['config'][i]

    def raise_resolved(self, t):
        o = self.obj
        if t > o['resolved']:
            o['resolved'] = t

    def row(self, seat, tick):
        self.calls += 1
        return host_row(seat, tick, self.gen)

    def fill(self, first, last):
        o = self.obj
        for i in range(first, last + 1):
            t = (o['base'] + i) & M32
            for s in range(self.cfg('seats')):
                o['rows'][i][s] = zero_frame(t)
                f = self.row(s, t)
                if f is None:
                    continue
                if s == self.cfg('local'):
                    o['rows'][i][s] = f[:]
                    o['rows'][i][s][TICK] = t
                elif received(f):
                    o['rows'][i][s] = f[:]
                    o['rows'][i][s][TICK] = t
                    o['authority'][s] |= 1 << i

    def in_span(self, t):
        o = self.obj
        return bool(o['sealed']) and t >= o['base'] and t - o['base'] < o['span']

    def can_extend(self, t):
        o = self.obj
        if not o['sealed'] or o['phase'] in (0, 6, 7):
            return False
        if t <= o['target']:
            return True
        return o['base'] <= t and t - o['base'] < self.cfg('cap')

    def extend(self, t):
        o = self.obj
        if not self.can_extend(t):
            return 0
        if t > o['target']:
            last = t - o['base']
            self.fill(o['span'], last)
            o['span'] = last + 1
            o['target'] = t
        if o['phase'] == 4:
            o['phase'] = 3
        return 1

    def light(self, load, target, res, depth):
        if target < load or target - load > depth:
            return False
        if res != 0:
            return load >= res
        return target - load < 3

    def expected(self):
        m = self.cfg('mask') or M32
        return m & ((1 << self.cfg('seats')) - 1) & ~(1 << self.cfg('local')) & M32

    def complete(self, s):
        o = self.obj
        if not o['sealed'] or s > 7:
            return False
        need = (1 << o['span']) - 1
        return o['authority'][s] & need == need

    def authoritative(self, s, t):
        o = self.obj
        if s > 7 or not self.in_span(t):
            return 0
        i = t - o['base']
        r = o['rows'][i][s]
        if s == self.cfg('local'):
            return int(bool(r[PRES]))
        if (o['authority'][s] >> i) & 1:
            return 1
        return int(received(r))

    def run(self, op, a):
        self.calls = 0
        o = self.obj
        ans = []
        if op == 'create':
            ok = self.create(a[:8], a[8])
            ans.append(int(ok))
        elif op == 'reset':
            o.update(phase=0, epoch=0, mismatch=0, load=0, target=0, local_origin=0, from_peer=0, flags=0,
                     corrected=-1, authority=[0] * 8, span=0, base=0, sealed=0, read=0, write=0)
        elif op == 'begin':
            e, mt, load, target, cs, lo, fp, cf = a
            o.update(epoch=e, mismatch=mt, load=load, target=target, corrected=cs, local_origin=lo,
                     from_peer=fp, flags=cf)
            if not fp and self.light(load, target, o['resolved'], self.cfg('depth')):
                o['flags'] |= 1
            o.update(sealed=0, span=0, authority=[0] * 8, phase=1)
        elif op == 'phase':
            o['phase'] = a[0]
            if a[0] in (6, 7):
                self.raise_resolved(o['target'])
        elif op == 'tiphold':
            if o['phase'] == 4 and o['sealed']:
                self.raise_resolved(o['target'])
                o['phase'] = 5
                ans.append(1)
            else:
                ans.append(0)
        elif op == 'postmatch':
            self.raise_resolved(o['target'])
            o['phase'] = 6
        elif op == 'postdiverge':
            o['phase'] = 4
        elif op == 'commit':
            self.raise_resolved(o['target'])
        elif op == 'canext':
            ans.append(int(self.can_extend(a[0])))
        elif op == 'ext':
            ans.append(self.extend(a[0]))
        elif op == 'suggest':
            m = max(a[0], a[1])
            slack = self.cfg('slack')
            ans.append(m if m + slack > M32 else m + slack)
        elif op == 'light':
            ans.append(int(self.light(*a)))
        elif op == 'seal':
            load, target = a
            o.update(sealed=0, span=0, authority=[0] * 8)
            if not (target < load or target - load >= self.cfg('cap')):
                o['base'] = load
                self.fill(0, target - load)
                o.update(span=target - load + 1, sealed=1, target=target)
        elif op == 'resign':
            s, first, last = a
            if not o['sealed'] or last < first or s > 7:
                ans.append(0)
            else:
                for t in range(max(first, o['base']), min(last, o['base'] + o['span'] - 1) + 1):
                    f = self.row(s, t)
                    if f is not None and (s == self.cfg('local') or received(f)):
                        i = t - o['base']
                        o['rows'][i][s] = f[:]
                        o['rows'][i][s][TICK] = t
                        if f[PRES]:
                            o['authority'][s] |= 1 << i
                ans.append(1)
        elif op == 'peer':
            e, b, pt, s, g, n, null_rows = a[:7]
            rows = [a[7 + 12 * k: 19 + 12 * k] for k in range(n)]
            ok = not null_rows and s <= 7 and o['sealed'] and e == o['epoch'] and b == o['base']
            if ok and pt < o['target']:
                ok = False
            if ok and pt > o['target']:
                ok = bool(self.extend(pt))
            if ok:
                for k in range(n):
                    if g + k >= o['span']:
                        break
                    r = rows[k]
                    if not r[PRES]:
                        continue
                    i = g + k
                    mine = o['rows'][i][s]
                    if not (r[PRED] and received(mine)):
                        o['rows'][i][s] = r[:]
                        o['rows'][i][s][TICK] = (o['base'] + i) & M32
                    o['authority'][s] |= 1 << i
            ans.append(int(ok))
        elif op == 'row':
            s, t = a
            if s <= 7 and self.in_span(t):
                r = o['rows'][t - o['base']][s]
                ans += [r[PRES]] + r
            else:
                ans += [0] + zero_frame()
            ans.append(int(self.in_span(t)))
            ans.append(self.authoritative(s, t))
        elif op == 'complete':
            s = a[0]
            ans.append(int(self.complete(s)))
            m = self.expected()
            ans.append(m)
            ans.append(int(bool(o['sealed']) and all(self.complete(x) for x in range(8) if (m >> x) & 1)))
        elif op == 'export':
            s, first, most = a
            if s > 7 or not o['sealed']:
                ans.append(0)
            else:
                end = min(first + most, o['span'])
                rows = [o['rows'][i][s] for i in range(first, end)]
                ans += [1, len(rows)]
                for r in rows:
                    ans += r
        elif op == 'decide':
            P, A = CFrame(a[0:5]), CFrame(a[5:10])
            ans += decide(P, A, a[10], dict(DEFAULTS), a[11])
        elif op == 'conv':
            self.raise_resolved(a[0])
        elif op == 'demote':
            if a[0] < o['resolved']:
                o['resolved'] = a[0]
        elif op == 'enq':
            if (o['write'] + 1) % 8 != o['read']:
                o['events'][o['write']] = list(a)
                o['write'] = (o['write'] + 1) % 8
        elif op == 'drain':
            if o['read'] == o['write']:
                ans.append(0)
            else:
                ans += [1] + o['events'][o['read']]
                o['read'] = (o['read'] + 1) % 8
        elif op == 'pending':
            ans.append(int(o['read'] != o['write']))
        elif op == 'gen':
            self.gen = a[0]
        elif op == 'query':
            ph = o['phase']
            ans += [ph, int(ph != 0), int(ph in (2, 3, 4)), int(ph == 5), self.cfg('runway'), self.cfg('slack'),
                    self.cfg('depth'), o['epoch'], o['mismatch'], o['load'], o['target'],
                    int(self.cfg('local') >= self.cfg('seats')), o['corrected'], int(bool(o['from_peer'])),
                    o['flags'], o['flags'] & 1, o['sealed'], o['span'], o['base'], o['resolved']]
        elif op.startswith('q') or op == 'sole':
            ans += self.quorum(op, a)
        else:
            raise ValueError(op)
        o = self.obj
        return ans + [self.calls, o['phase'], o['sealed'], o['base'], o['span'], o['target'], o['resolved'],
                      o['flags']]

    def quorum(self, op, a):
        q = self.q
        mask = q['mask']
        if op == 'qreset':
            self.q = dict(mask=a[0] & 0xFF, epoch=a[1], answered=0, ready=0, values=[[0] * 4 for _ in range(8)])
            return []
        if op == 'qnote':
            seat, e, null_values, v0, v1, v2, v3, ready = a
            if seat > 7 or e != q['epoch'] or not (mask >> seat) & 1:
                return [0]
            q['values'][seat] = [0] * 4 if null_values else [v0, v1, v2, v3]
            q['answered'] |= 1 << seat
            if ready:
                q['ready'] |= 1 << seat
            return [1]
        if op == 'qview':
            null_local, local = a[0], a[1:5]
            answered = [s for s in range(8) if (q['answered'] & mask) >> s & 1]
            if not answered:
                out, dissent, ok = [0] * 4, -1, 0
            else:
                ref = answered[0]
                dissent = -1
                out = []
                for j in range(4):
                    refv = q['values'][ref][j]
                    agree = True
                    for s in answered:
                        if q['values'][s][j] != refv:
                            agree = False
                            if dissent < 0:
                                dissent = s
                    if null_local or agree:
                        out.append(refv)
                    else:
                        diff = [s for s in answered if q['values'][s][j] != local[j]]
                        out.append(q['values'][diff[-1]][j] if diff else refv)
                ok = int(dissent < 0)
            return [ok] + out + [dissent, int(q['answered'] & mask == mask), int(q['ready'] & mask == mask),
                                 mask & ~q['answered'] & M32, mask & ~q['ready'] & M32]
        if op == 'sole':
            m = a[0]
            return [m.bit_length() - 1 if m and m & (m - 1) == 0 and m <= 0x80 else -1]
        raise ValueError(op)

    def state(self):
        o = self.obj
        out = ['config %s' % ' '.join(map(str, o['config']))]
        out.append('episode %s' % ' '.join(str(o[k]) for k in (
            'phase', 'epoch', 'mismatch', 'load', 'target', 'corrected', 'local_origin', 'from_peer', 'flags',
            'span', 'base', 'sealed', 'resolved')))
        for s in range(8):
            out.append('authority %d %d' % (s, o['authority'][s]))
        for i in range(self.cfg('cap')):
            for s in range(8):
                out.append('row %d %d %s' % (i, s, ' '.join(map(str, o['rows'][i][s]))))
        out.append('events %d %d' % (o['read'], o['write']))
        for e in range(8):
            out.append('event %d %s' % (e, ' '.join(map(str, o['events'][e]))))
        q = self.q
        out.append('quorum %d %d %d %d %s' % (q['mask'], q['epoch'], q['answered'], q['ready'],
                                              ' '.join(str(v) for seat in q['values'] for v in seat)))
        return out


# ---------------------------------------------------------------- snapshot ring

class Ring:
    def __init__(self, depth):
        depth = 40 if depth == 0 else min(depth, 512)
        self.depth = depth
        self.slots = [None] * depth  # None or [tick, id, size]
        self.count = 0
        self.cursor = 0
        self.where = {}  # tick -> slot index

    def store(self, t, ident, size):
        if ident == 0 or size == 0:
            return 0
        if t in self.where:
            self.slots[self.where[t]] = [t, ident, size]
            return 1
        if self.count < self.depth:
            for k in range(self.depth):
                i = (self.cursor + k) % self.depth
                if self.slots[i] is None:
                    self.slots[i] = [t, ident, size]
                    self.where[t] = i
                    self.count += 1
                    self.cursor = (i + 1) % self.depth
                    return 1
        victim = min(self.where.items())[1]  # the smallest tick
        del self.where[self.slots[victim][0]]
        self.slots[victim] = [t, ident, size]
        self.where[t] = victim
        self.cursor = (victim + 1) % self.depth
        return 1

    def drop(self, t):
        i = self.where.pop(t, None)
        if i is None:
            return 0
        self.slots[i] = None
        self.count = max(self.count - 1, 0)
        return 1

    def run(self, op, a):
        ans = []
        if op == 'store':
            ans.append(self.store(*a))
        elif op == 'save':
            t, handed = a
            ans.append(self.store(t, handed, 1) if handed else 0)
            if handed:
                # its size is the handed buffer's: 16 + id % 7
                self.slots[self.where[t]][2] = 16 + handed % 7
        elif op == 'peek':
            i = self.where.get(a[0])
            ans += [self.slots[i][1], self.slots[i][2], 1] if i is not None else [0, 0, 0]
        elif op == 'load':
            t = a[0]
            i = self.where.get(t)
            if i is None:
                ans.append(0)
            else:
                _, ident, size = self.slots[i]
                ans.append(((ident ^ t ^ size) & 0x7FFFFFFF) | 1)
        elif op == 'drop':
            ans.append(self.drop(a[0]))
        elif op == 'after':
            gone = [t for t in self.where if t > a[0]]
            for t in gone:
                self.drop(t)
            ans.append(len(gone))
        elif op == 'clear':
            self.slots = [None] * self.depth
            self.where = {}
            self.count = 0
        elif op == 'ends':
            ans += [min(self.where), max(self.where)] if self.where else [0, 0]
        else:
            raise ValueError(op)
        return ans + [self.count, self.cursor, self.depth]

    def state(self):
        out = []
        for i, s in enumerate(self.slots):
            out.append('slot %d %s' % (i, '0 0 0 0' if s is None else '1 %d %d %d' % tuple(s)))
        return out


# ---------------------------------------------------------------- replay

def main():
    path = sys.argv[1]
    model = None
    state = []
    ops = 0
    with open(path) as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if model is None:
                head = line.split()
                model = {'window': lambda: Window(), 'history': lambda: History(),
                         'contract': lambda: Contract(), 'rollback': lambda: Rollback(),
                         'ring': lambda: Ring(int(head[1]))}[head[0]]()
                continue
            if line.startswith('state '):
                state.append(line[6:])
                continue
            left, _, right = line.partition(' =')
            words = left.split()
            op, args = words[0], [int(w) for w in words[1:]]
            want = right.split()
            got = [str(v) for v in model.run(op, args)]
            ops += 1
            if got != want:
                print('line %d: %s\n  library: %s\n  model:   %s' % (n, left, ' '.join(want), ' '.join(got)))
                return 1
    mine = model.state()
    if mine != state:
        for i, (a, b) in enumerate(zip(state, mine)):
            if a != b:
                print('final state differs at %d:\n  library: %s\n  model:   %s' % (i, a, b))
                return 1
        print('final state: %d lines from the library, %d from the model' % (len(state), len(mine)))
        return 1
    print('ok: %d operations' % ops)
    return 0


if __name__ == '__main__':
    sys.exit(main())
