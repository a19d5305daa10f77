#!/usr/bin/env python3
"""A model of the rollback driver's load-tick choice, written from its rules: the refresh of
the agreed watermark (its heal and its advance from live confirmations), the hash candidate,
the base candidate and its raise, the clamps, the walk with its acceptance table, the media
key frame walk and the two fallbacks.

Reads JSON lines of cases (the ring, the settings, the hash window, the watermark, the peer's
resolved tick and the movie state, with the driver's answer) from the file named first and
prints one line per case whose answer or watermark differs from the model's, then "checked N".
"""
import json
import sys


class Case:
    def __init__(self, c):
        self.held = set(c["ring"])
        self.o = c["o"]
        self.dense = c["dense"]
        self.fiv = c["fiv"]
        self.hc = c["hc"]  # None: no hash window; else {"resolved": 0/1, "R": tick}
        self.valid = c["valid"]
        self.through = c["through"]
        self.span_lo = c["span_lo"]
        self.P = c["P"]
        self.holdoff = c["holdoff"]
        self.rb_resolved = c["rb_resolved"]
        self.heal = c["heal"]
        self.gate = c["gate"]
        self.fmv_dense_through = c["fmv_dense_through"]
        self.fmv_media_lo = c["fmv_media_lo"]
        self.fmv_media_end_sim = c["fmv_media_end_sim"]
        self.crc = set(c["crc"])
        self.peer_match = c["peer_match"]
        self.mismatch = c["mismatch"]

    # The hash window's view.
    def R(self):
        return self.hc["R"] if self.hc else 0

    def confirmed(self, n):
        return bool(self.hc) and self.hc["resolved"] == 1 and n <= self.hc["R"]

    def aligned(self, n, interval=None):
        iv = self.o if interval is None else interval
        return iv == 1 or n % iv == 0

    def oldest(self):
        return min(self.held)

    def newest(self):
        return max(self.held)

    # The watermark raised to the newest held aligned tick.
    def raise_to_newest(self):
        for n in range(self.newest(), self.oldest() - 1, -1):
            if n in self.held and self.aligned(n):
                if self.valid and self.through >= n:
                    return
                self.through = self.span_lo = n
                self.valid = 1
                return

    # An advertised watermark is also the episode object's resolved-through tick (raised only).
    def advertise(self, n):
        if n:
            self.rb_resolved = max(self.rb_resolved, n)

    def heal_watermark(self):
        if not self.hc or not self.held:
            return
        R = self.R()
        if self.valid:
            top = min(self.through, self.newest())
            if any(self.oldest() <= n <= top for n in self.held):
                return
            if self.confirmed(R) and R > self.through:
                for n in range(min(R, self.newest()), -1, -1):
                    if n in self.held and self.aligned(n) and self.confirmed(n):
                        self.through = self.span_lo = n
                        self.advertise(n)
                        return
            if self.through >= self.oldest():
                return
            self.raise_to_newest()
            return
        if R >= self.oldest() and self.confirmed(R):
            return
        self.raise_to_newest()

    # The watermark advanced from live confirmations to a held, aligned, confirmed tick above
    # it (not while the tip-hold holdoff runs); the search stops at the oldest held tick.
    def advance_watermark(self):
        if not self.valid or not self.hc or not self.held or self.holdoff:
            return
        R = self.R()
        if R <= self.through or not self.confirmed(R):
            return
        n = min(R, self.newest())
        while n > self.oldest() and n > self.through:
            if n in self.held and self.aligned(n) and self.confirmed(n):
                self.through = self.span_lo = n
                self.advertise(n)
                return
            n -= 1

    def movie_ok(self, n):
        return (self.fiv <= 1 or n % self.fiv == 0 or
                (self.fmv_dense_through != 0 and n <= self.fmv_dense_through and
                 self.fmv_media_lo != 0 and n >= self.fmv_media_lo))

    def movie_dense(self, n):
        return self.fmv_dense_through != 0 and self.fmv_media_end_sim <= n <= self.fmv_dense_through

    def choose(self):
        if not self.held:
            return None
        self.heal_watermark()
        self.advance_watermark()
        R = self.R()
        M = R != 0 and self.confirmed(R)
        G = R if M else 0
        P = self.P
        oldest, newest = self.oldest(), self.newest()
        heal = self.mismatch != 0 and self.heal

        hc_iv = 0
        if M and min(R, newest) >= oldest:
            for n in range(min(R, newest), oldest - 1, -1):
                if n in self.held and self.aligned(n) and self.confirmed(n):
                    hc_iv = n
                    break

        if self.valid:
            I = self.through
        elif hc_iv:
            I = hc_iv
        else:
            I = G
        candidate = (self.valid and self.through != 0) or hc_iv != 0 or G != 0

        if not self.holdoff:
            m = max(I, hc_iv, P)
            if m > I:
                I = m
        m = I

        if candidate:
            if self.holdoff and self.rb_resolved and self.rb_resolved < m:
                m = self.rb_resolved
            if self.gate and P and P < m:
                m = min(m, max(P, hc_iv))

        def fallback(n, x):
            return x or (heal and self.movie_ok(n))

        def g_rule(n):
            return fallback(n, self.confirmed(n) if n <= G else False)

        def accepted(n):
            al = self.aligned(n)
            if self.valid:
                if self.span_lo <= n <= self.through:
                    return True
                if al and self.confirmed(n):
                    return True
                if al and (not M or P >= n):
                    return fallback(n, P >= n)
                if al:
                    return g_rule(n)
                if not M:
                    return fallback(n, False)
                return g_rule(n)
            if al or self.confirmed(n):
                return True
            if self.movie_dense(n):
                return True
            if not M:
                return fallback(n, False)
            return g_rule(n)

        mm = self.mismatch
        if candidate and mm:
            start = min(m, mm - 1)
            if heal and m < mm - 1:
                start = mm - 1
            if heal or m >= oldest:
                floor = max(oldest, start - 255 if start >= 255 else 0)
                for n in range(start, floor - 1, -1):
                    if accepted(n) and n in self.held:
                        return n
                if not heal and self.valid:
                    return None

        if mm and heal:
            step = self.fiv if self.fiv > 1 else 1
            n = mm - 1
            n -= n % step
            first_held = None
            while n >= 0:
                if n in self.held:
                    if n in self.crc or (self.peer_match and n <= self.peer_match):
                        return n
                    if first_held is None:
                        first_held = n
                n -= step
            if first_held is not None:
                return first_held

        o = self.o
        start = mm
        if newest >= o and newest - o < start:
            start = newest - o
        step = o if o > 1 else 1
        n = start - start % step
        while n >= 0:
            if n in self.held:
                return n
            n -= step

        for n in range(mm, -1, -1):
            if n in self.held:
                return n
        return None


def main():
    bad = 0
    count = 0
    with open(sys.argv[1]) as f:
        for line in f:
            c = json.loads(line)
            model = Case(c)
            want = model.choose()
            got = c["result"] if c["result"] >= 0 else None
            after = c["after"]
            mine = {"valid": model.valid, "through": model.through, "span_lo": model.span_lo}
            if got != want or (model.held and mine != after):
                bad += 1
                if bad <= 20:
                    print(f"case {count}: driver {got} model {want}; watermark driver {after} model {mine}: {line.strip()}")
            count += 1
    print(f"checked {count}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
