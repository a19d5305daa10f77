#!/usr/bin/env python3
"""A model of the rollback scheduler's auto-delay evaluation with its hysteresis and of the
invent-grace budget, written from their definitions. It replays a transcript the C++ test wrote
("start D relay", "tick lead missed late", "eval now tick_ema", "out request transit_x16",
"budget floor D wire_ema rtt kind waited") and checks every request, transit estimate and
budget. Exits 1 on the first difference."""
import sys


def tdiv(a, b):
    """Integer division truncating toward zero, as C does."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


class AutoDelay:
    def __init__(self, d, relay):
        self.d, self.relay = d, relay
        self.last, self.agree, self.changed = -1, 0, 0
        self.transit = None
        self.clear()

    def clear(self):
        self.ticks = self.lead_sum = self.misses = 0
        self.late_n = self.late_sum = self.late_max = 0
        self.lead_min = None

    def tick(self, lead, missed, late):
        if -31 <= lead <= 31:
            self.ticks += 1
            self.lead_sum += lead
            self.lead_min = lead if self.lead_min is None else min(self.lead_min, lead)
        if missed:
            self.misses += 1
            if late <= 1999:
                self.late_n += 1
                self.late_sum += late
                self.late_max = max(self.late_max, late)

    def evaluate(self, now, tick_ema):
        """The delay requested (None for none)."""
        ticks, lead_sum, misses = self.ticks, self.lead_sum, self.misses
        late_n, late_sum = self.late_n, self.late_sum
        lead_min = self.lead_min if self.lead_min is not None else 0
        self.clear()
        if ticks < 120:
            self.agree = 0
            return None
        d = self.d
        s = clamp(16 * d - tdiv(lead_sum * 16, ticks) - 16, 0, 192)
        self.transit = s if self.transit is None else (7 * self.transit + s) // 8
        m = misses * 1000 // ticks
        if late_n == 0 or m < 21:
            target = d - lead_min + 2 if m == 0 and lead_min > 2 else d
        else:
            tick = tick_ema or 17
            avg = late_sum // late_n
            k = 1 if -(-avg // tick) < 2 else 2
            w = 1 - lead_min
            target = d + (min(w, 4) if w > k else k)
        target = clamp(target, 6 if self.relay else 3, 16)
        if target == d:
            self.agree, self.last = 0, d
            return None
        if target < d and 0 <= self.last < d:
            target = max(target, self.last)
            self.last = target
            self.agree += 1
        elif target == self.last:
            self.agree += 1
        else:
            self.last, self.agree = target, 1
            return self.request(target, now) if self.changed == 0 else None
        if self.agree < (1 if self.changed == 0 else 2):
            return None
        if target < d and self.changed != 0 and now - self.changed < 30000:
            return None
        return self.request(target, now)

    def request(self, target, now):
        self.changed, self.agree = now, 0
        self.d = target
        return target


def budget(floor, d, ema, rtt, kind):
    if floor == 0:
        return None  # no wait: invents at once
    if d <= 0:
        fl = 17
    elif 17 * d <= 35:
        fl = 8
    else:
        fl = min(17 * d // 4, 24)
    r = rtt if rtt > fl and rtt > 3 else fl
    cap = (rtt // 2 + 4 if rtt < 34 else 20) if kind == "gap1" else 12
    delay_ms = d * (ema or 17) if d >= 1 else 0
    h = delay_ms // 2 if delay_ms > 41 else 20
    return min(cap, 80, h, max(floor, r + r // 2))


def main(path):
    model = None
    pending_eval = None
    checked = requests = 0
    for n, line in enumerate(open(path), 1):
        f = line.split()
        where = f"{path}:{n}: {line.strip()}"
        if f[0] == "start":
            model = AutoDelay(int(f[1]), int(f[2]))
        elif f[0] == "tick":
            model.tick(int(f[1]), int(f[2]) == 1, int(f[3]))
        elif f[0] == "eval":
            pending_eval = model.evaluate(int(f[1]), int(f[2]))
        elif f[0] == "out":
            got, transit = int(f[1]), int(f[2])
            want = -1 if pending_eval is None else pending_eval
            want_transit = 0xFFFFFFFF if model.transit is None else model.transit
            if got != want or transit != want_transit:
                print(f"{where}: model request {want} transit {want_transit}", file=sys.stderr)
                return 1
            checked += 1
            requests += got >= 0
        elif f[0] == "budget":
            floor, d, ema, rtt, kind, waited = int(f[1]), int(f[2]), int(f[3]), int(f[4]), f[5], int(f[6])
            want = budget(floor, d, ema, rtt, kind)
            # A wait of 0 means the first call already invented (no grace at all).
            if (want is None and waited != 0) or (want is not None and waited != want):
                print(f"{where}: model budget {want}", file=sys.stderr)
                return 1
            checked += 1
    print(f"{checked} answers agree, {requests} delay requests")
    # A delay stream that never requested anything would check nothing of the hysteresis.
    if model is not None and requests < 3:
        print("too few requests in the stream", file=sys.stderr)
        return 1
    return 0 if checked else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
