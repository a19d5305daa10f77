"""numpy model of the frame blend and the flash guard, checked against a run of ours.

usage: postprocess_model.py DIR
DIR/case.json names the process ("blend" or "guard") and the steps in order; each step that
takes a frame names its size and stride, the file of the frame as it went in (in.N.raw) and
as it came out (out.N.raw), and the result ours returned. Guard steps also carry the
statistics ours reported after the step. Exits 1 with the first difference.
"""
import json
import pathlib
import sys

import numpy as np


def frame(path, w, h, stride):
    raw = np.fromfile(path, dtype=np.uint8)
    assert raw.size == stride * h, (path, raw.size)
    return raw.reshape(h, stride)


def pixels(rows, w):
    return rows[:, : 4 * w].reshape(rows.shape[0], w, 4)


class Blend:
    def __init__(self):
        self.size = None
        self.has = False
        self.hist = None

    @staticmethod
    def avg(a, b):
        return ((a.astype(np.uint16) + b) // 2).astype(np.uint8)

    def step(self, s, px):
        if s["op"] == "reset":
            self.has = False
            return None
        size = (s["w"], s["h"])
        if s["op"] == "apply":
            if self.size != size or not self.has:
                self.size, self.has = size, False
            had = self.has
            if had:
                out = self.avg(px, self.hist)
                self.hist = px.copy()
                px[:] = out
            else:
                self.hist = px.copy()
            self.has = True
            return int(had)
        # holding
        if self.size == size:
            if not self.has:
                return 0
            px[:] = self.avg(px, self.hist)
            return 1
        self.size, self.has = size, False
        return 0


class Guard:
    HOLD = 45

    def __init__(self):
        self.size = None
        self.has = False
        self.limit = 12
        self.hist = None
        self.hist_means = self.last_means = np.zeros(3, dtype=np.int64)
        self.consecutive = self.last_dir = self.hold = 0
        self.frames = self.limited = self.flickers = self.largest = 0

    @staticmethod
    def means(px):
        sample = px[0::2, 0::4, :3].astype(np.int64)
        count = max(1, sample.shape[0] * sample.shape[1])
        return sample.reshape(-1, 3).sum(axis=0) // count

    def forget(self):
        self.has = False
        self.consecutive = self.last_dir = self.hold = 0

    def step(self, s, px):
        if s["op"] == "reset":
            self.forget()
            return None
        if s["op"] == "limit":
            v = s["value"]
            self.limit = 0 if v < 1 else min(v, 255)
            return None
        if self.limit == 0:
            return 0
        size = (s["w"], s["h"])
        if self.size != size or not self.has:
            self.size = size
            self.forget()
        self.frames += 1
        m = self.means(px)
        if self.has:
            diff = m - self.last_means
            d = int(np.abs(diff).max())
            total = int(diff.sum())
            self.largest = max(self.largest, d)
            if d >= self.limit and total != 0:
                direction = 1 if total > 0 else -1
                if self.last_dir != 0 and self.last_dir != direction:
                    if self.hold == 0:
                        self.flickers += 1
                    self.hold = self.HOLD
                self.last_dir = direction
        if self.hold > 0:
            self.hold -= 1
        self.last_means = m
        if not self.has:
            self.hist = px.copy()
            self.hist_means = m
            self.has = True
            self.consecutive = 0
            return 0
        big = int(np.abs(m - self.hist_means).max())
        if big > self.limit and (self.consecutive < 2 or self.hold > 0):
            f = min(255, max(1, self.limit * 256 // big))
            c = px[..., :3].astype(np.int32)
            h = self.hist[..., :3].astype(np.int32)
            px[..., :3] = (h + ((f * (c - h)) >> 8)).astype(np.uint8)
            self.hist = px.copy()
            self.hist_means = self.means(px)
            self.consecutive += 1
            self.limited += 1
            return 1
        self.consecutive = 0
        self.hist = px.copy()
        self.hist_means = m
        return 0

    def stats(self):
        return [self.frames, self.limited, self.flickers, self.largest, int(self.hold > 0)]


def main():
    folder = pathlib.Path(sys.argv[1])
    case = json.loads((folder / "case.json").read_text())
    model = Blend() if case["process"] == "blend" else Guard()
    for n, s in enumerate(case["steps"]):
        if "w" not in s:
            model.step(s, None)
            continue
        w, h, stride = s["w"], s["h"], s["stride"]
        rows = frame(folder / f"in.{n}.raw", w, h, stride).copy()
        want_rows = rows.copy()
        result = model.step(s, pixels(want_rows, w))
        got = frame(folder / f"out.{n}.raw", w, h, stride)
        if result != s["result"]:
            sys.exit(f"step {n} ({s['op']}): result {s['result']}, model {result}")
        if not np.array_equal(got, want_rows):
            y, x = np.argwhere(got != want_rows)[0]
            sys.exit(f"step {n}: byte {x} of row {y} is {got[y, x]}, model {want_rows[y, x]}")
        if "stats" in s and s["stats"] != model.stats():
            sys.exit(f"step {n}: stats {s['stats']}, model {model.stats()}")
    print(f"{len(case['steps'])} steps agree")


if __name__ == "__main__":
    main()
