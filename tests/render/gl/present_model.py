#!/usr/bin/env python3
"""The presentation of the OpenGL renderer as numpy: the fit of a picture into the window
(4:3 or the aspect, short pictures, crop), the present program's samplings (nearest,
bilinear, sharp bilinear, bicubic from nine bilinear taps, area resolve), movie chroma
smoothing, scanlines, gamma, and the post anti-aliasing filter; texture fetches follow
OpenGL's clamp-to-edge nearest and linear rules at texel centres.

usage: present_model.py CASES.txt
Each line of CASES.txt: key=value pairs, one case. Keys: got (raw RGB of the window, rows
top to bottom), win (WxH), tex (raw RGBA texture, rows as the texture's rows), size (WxH),
mode ("cpu" CPU image, "quad" a texture rectangle, "paa" the anti-aliasing pass over got's
window area before the pass in the file named by "before"), and per mode the settings.
Prints one line per case and exits 1 when any pixel is off by more than tol/255."""
import sys

import numpy as np


def load_rgb(path, w, h):
    return np.fromfile(path, dtype=np.uint8).reshape(h, w, 3).astype(np.float64) / 255.0


def fit(W, H, num, den):
    h = W * den // num
    w = W
    if H < h:
        h = H
        w = H * num // den
    return (W - w) // 2, (H - h) // 2, w, h


class Tex:
    """A texture as rows (row 0 = v 0) of RGBA floats with GL sampling."""

    def __init__(self, rgba, linear):
        self.t = rgba
        self.k = 1.0 / 255.0 if rgba.dtype == np.uint8 else 1.0
        self.h, self.w = rgba.shape[:2]
        self.linear = linear

    def fetch(self, ix, iy):
        ix = np.clip(ix, 0, self.w - 1)
        iy = np.clip(iy, 0, self.h - 1)
        return self.t[iy, ix] * self.k

    def sample(self, u, v, linear=None):
        linear = self.linear if linear is None else linear
        x = u * self.w
        y = v * self.h
        if not linear:
            return self.fetch(np.floor(x).astype(int), np.floor(y).astype(int))
        x -= 0.5
        y -= 0.5
        x0 = np.floor(x)
        y0 = np.floor(y)
        fx = (x - x0)[..., None]
        fy = (y - y0)[..., None]
        x0 = x0.astype(int)
        y0 = y0.astype(int)
        a = self.fetch(x0, y0)
        b = self.fetch(x0 + 1, y0)
        c = self.fetch(x0, y0 + 1)
        d = self.fetch(x0 + 1, y0 + 1)
        return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy


def fragment_uv(vp, uv_rect):
    """Texture coordinates of every fragment of the viewport, rows top to bottom."""
    vx, vy, vw, vh = vp
    x0, y0, x1, y1 = uv_rect
    fx = (np.arange(vw) + 0.5) / vw
    fy_top = (np.arange(vh) + 0.5) / vh  # 0 at the top edge
    u = x0 + (x1 - x0) * fx
    v = y0 + (y1 - y0) * fy_top
    return np.meshgrid(u, v)


def clamp_uv(u, v, r):
    lo_u, hi_u = min(r[0], r[2]), max(r[0], r[2])
    lo_v, hi_v = min(r[1], r[3]), max(r[1], r[3])
    return np.clip(u, lo_u, hi_u), np.clip(v, lo_v, hi_v)


def sample(tex, u, v, sharp, size, sharp_scale, r):
    sw, sh = size
    if sharp == 1:
        scale = np.maximum(np.array(sharp_scale), 1.0)
        out = []
        for t, n, sc in ((u * sw, sw, scale[0]), (v * sh, sh, scale[1])):
            f = t - np.floor(t) - 0.5
            band = 0.5 - 0.5 / sc
            g = (f - np.clip(f, -band, band)) * sc + 0.5
            out.append((np.floor(t) + g) / n)
        cu, cv = clamp_uv(out[0], out[1], r)
        return tex.sample(cu, cv)
    if sharp == 2:
        def weights(t, n):
            tc = np.floor(t - 0.5) + 0.5
            f = t - tc
            w0 = f * (-0.5 + f * (1 - 0.5 * f))
            w1 = 1 + f * f * (-2.5 + 1.5 * f)
            w2 = f * (0.5 + f * (2 - 1.5 * f))
            w3 = f * f * (-0.5 + 0.5 * f)
            w12 = w1 + w2
            return [((tc - 1) / n, w0), ((tc + w2 / w12) / n, w12), ((tc + 2) / n, w3)]
        acc = 0
        for pu, wu in weights(u * sw, sw):
            for pv, wv in weights(v * sh, sh):
                cu, cv = clamp_uv(pu, pv, r)
                acc = acc + tex.sample(cu, cv) * (wu * wv)[..., None]
        return acc
    if sharp == 3:
        fp = 1.0 / np.maximum(np.array(sharp_scale), 1e-6)
        n = np.clip(np.ceil(fp * 0.5).astype(int), 1, 8)
        step = fp / n
        first = -0.5 * fp + 0.5 * step
        acc = 0
        for j in range(n[1]):
            for i in range(n[0]):
                cu, cv = clamp_uv(u + (first[0] + i * step[0]) / sw, v + (first[1] + j * step[1]) / sh, r)
                acc = acc + tex.sample(cu, cv, linear=True)
        return acc / (n[0] * n[1])
    return tex.sample(u, v)


def chroma(tex, rgb, u, v, size, r):
    sw, sh = size
    kcb = np.array([-0.168736, -0.331264, 0.5])
    kcr = np.array([0.5, -0.418688, -0.081312])
    cu0 = (np.floor(u * sw) + 0.5) / sw
    cv0 = (np.floor(v * sh) + 0.5) / sh
    cb = 0
    cr = 0
    for j in (-1, 0, 1):
        for i in (-1, 0, 1):
            w = (2 - abs(i)) * (2 - abs(j))
            cu, cv = clamp_uv(cu0 + i / sw, cv0 + j / sh, r)
            s = tex.sample(cu, cv)[..., :3]
            cb = cb + w * (s @ kcb)
            cr = cr + w * (s @ kcr)
    cb /= 16
    cr /= 16
    y = rgb @ np.array([0.299, 0.587, 0.114])
    out = np.stack([y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb], axis=-1)
    return np.clip(out, 0, 1)


def finish(rgb, v, scan, gamma):
    if scan:
        strength, lines, scale = scan
        gate = min(max(scale - 1, 0), 1)
        if gate > 0:
            beam = np.sin(3.14159265 * np.mod(v * lines, 1.0))
            rgb = rgb * (1 - strength * gate * (1 - beam))[..., None]
    if gamma > 0 and gamma != 1:
        rgb = np.maximum(rgb, 0) ** (1 / gamma)
    return rgb


def draw(window, vp, tex, uv_rect, sharp=0, size=None, sharp_scale=(1, 1), chroma_on=0, scan=None, gamma=1.0):
    u, v = fragment_uv(vp, uv_rect)
    c = sample(tex, u, v, sharp, size or (tex.w, tex.h), sharp_scale, uv_rect)
    rgb = c[..., :3]
    if chroma_on:
        rgb = chroma(tex, rgb, u, v, size or (tex.w, tex.h), uv_rect)
    rgb = finish(rgb, v, scan, gamma)
    H = window.shape[0]
    vx, vy, vw, vh = vp
    top = H - vy - vh
    window[top:top + vh, vx:vx + vw] = np.clip(rgb, 0, 1)  # a unorm target keeps 0..1


def luma(c):
    return c @ np.array([0.299, 0.587, 0.114])


class Ties:
    """Decides comparisons; one that is a tie within what the GPU's 32-bit arithmetic and
    8-bit filter weights can move (1/255) goes the way the next of the given choices says,
    and is counted."""

    def __init__(self, choices):
        self.choices = choices
        self.used = 0

    def ge(self, a, b):
        if abs(a - b) > 0.004:
            return a >= b
        c = self.choices[self.used] if self.used < len(self.choices) else 1
        self.used += 1
        return bool(c)


def post_aa_pixel(L, tex, u, v, rx, ry, quality, t):
    """The anti-aliasing program at one fragment: its colour, or None when it is unchanged."""
    thr = 0.0417 if quality else 0.0625
    steps = 12 if quality else 8
    m = L(u, v)
    n, s, e, wl = L(u, v + ry), L(u, v - ry), L(u + rx, v), L(u - rx, v)
    lo = min(m, n, s, e, wl)
    hi = max(m, n, s, e, wl)
    rng = hi - lo
    if not t.ge(rng, max(thr, 0.125 * hi)):
        return None
    ne, sw_, nw, se = L(u + rx, v + ry), L(u - rx, v - ry), L(u - rx, v + ry), L(u + rx, v - ry)
    eh = abs(nw + ne - 2 * n) + 2 * abs(wl + e - 2 * m) + abs(sw_ + se - 2 * s)
    ev = abs(nw + sw_ - 2 * wl) + 2 * abs(n + s - 2 * m) + abs(ne + se - 2 * e)
    horiz = t.ge(eh, ev)
    l1, l2 = (s, n) if horiz else (wl, e)
    g1, g2 = abs(l1 - m), abs(l2 - m)
    first = t.ge(g1, g2)
    grad = 0.25 * max(g1, g2)
    local = 0.5 * (m + (l1 if first else l2))
    across = np.array([0.0, ry]) if horiz else np.array([rx, 0.0])
    if first:
        across = -across
    along = np.array([rx, 0.0]) if horiz else np.array([0.0, ry])
    start = np.array([u, v]) + 0.5 * across
    p1, p2 = start - along, start + along
    d1l, d2l = L(*p1) - local, L(*p2) - local
    done1, done2 = t.ge(abs(d1l), grad), t.ge(abs(d2l), grad)
    i = 1
    while i < steps and not (done1 and done2):
        k = 1.0 if i < 2 else (1.5 if i < 5 else (2.0 if i < 8 else 4.0))
        if not done1:
            p1 = p1 - along * k
            d1l = L(*p1) - local
            done1 = t.ge(abs(d1l), grad)
        if not done2:
            p2 = p2 + along * k
            d2l = L(*p2) - local
            done2 = t.ge(abs(d2l), grad)
        i += 1
    if horiz:
        d1, d2 = (u - p1[0]) / rx, (p2[0] - u) / rx
    else:
        d1, d2 = (v - p1[1]) / ry, (p2[1] - v) / ry
    near = d1l if not t.ge(d1, d2) else d2l
    edge = 0.5 - min(d1, d2) / (d1 + d2) if (not t.ge(near, 0)) != (not t.ge(m - local, 0)) else 0.0
    avg = (2 * (n + s + e + wl) + ne + nw + se + sw_) / 12
    sub = min(max(abs(avg - m) / rng, 0), 1)
    sub = (3 - 2 * sub) * sub * sub
    sub = 0.75 * sub * sub
    unit = np.array([0.0, np.sign(across[1])]) if horiz else np.array([np.sign(across[0]), 0.0])
    off = unit * np.array([rx, ry]) * max(edge, sub)
    return tex.sample(np.array(u + off[0]), np.array(v + off[1]))[..., :3]


def post_aa(area, got, quality, tol):
    """The anti-aliasing pass over an area (rows top to bottom): per pixel the outcome nearest
    to got among those the ties allow (every way each tie can go)."""
    h, w = area.shape[:2]
    # The pass samples a window-oriented copy: texture row 0 is the bottom row.
    tex = Tex(np.concatenate([area[::-1], np.ones((h, w, 1))], axis=-1), linear=True)
    rx, ry = 1.0 / w, 1.0 / h
    out = area.copy()
    # Luma is linear, so the luma of a filtered sample is the filtered luma: plain floats.
    lum = luma(area[::-1]).tolist()

    def L(u, v):
        x, y = u * w - 0.5, v * h - 0.5
        x0, y0 = int(np.floor(x)), int(np.floor(y))
        fx, fy = x - x0, y - y0
        xa, xb = min(max(x0, 0), w - 1), min(max(x0 + 1, 0), w - 1)
        ya, yb = min(max(y0, 0), h - 1), min(max(y0 + 1, 0), h - 1)
        top = lum[ya][xa] * (1 - fx) + lum[ya][xb] * fx
        bottom = lum[yb][xa] * (1 - fx) + lum[yb][xb] * fx
        return top * (1 - fy) + bottom * fy

    for ty in range(h):
        for tx in range(w):
            u, v = (tx + 0.5) / w, (ty + 0.5) / h  # texture row ty (from the bottom)
            row = h - 1 - ty
            best = None
            pending = [[]]
            while pending:
                choices = pending.pop()
                t = Ties(choices)
                c = post_aa_pixel(L, tex, u, v, rx, ry, quality, t)
                c = area[row, tx] if c is None else c
                if best is None or np.abs(c - got[row, tx]).max() < np.abs(best - got[row, tx]).max():
                    best = c
                if len(choices) < t.used and t.used <= 6:
                    for k in range(len(choices), t.used):
                        pending.append(choices + [1] * (k - len(choices)) + [0])
            out[row, tx] = best
    return out


def parse(line):
    kv = dict(p.split("=", 1) for p in line.split())
    size = lambda k: tuple(int(x) for x in kv[k].split("x"))
    return kv, size


def run_case(kv, size):
    W, H = size("win")
    got = load_rgb(kv["got"], W, H)
    want = np.zeros((H, W, 3))
    tol = float(kv.get("tol", "2")) / 255.0
    mode = kv["mode"]
    if mode == "blend":
        # Two captures of the window's size blended 1:1 (capture row 0 at the top).
        prev = np.fromfile(kv["prev"], dtype=np.uint8).reshape(H, W, 4)[..., :3] / 255.0
        curr = np.fromfile(kv["curr"], dtype=np.uint8).reshape(H, W, 4)[..., :3] / 255.0
        a = np.full((H, W), float(kv["weight"]))
        if int(kv["blend"]) == 1:
            change = np.abs(prev - curr).max(axis=2)
            t = np.clip((change - 0.08) / (0.20 - 0.08), 0, 1)
            safe = 1 - t * t * (3 - 2 * t)
            a = (a >= 0.5) * (1 - safe) + a * safe
        want = prev + (curr - prev) * a[..., None]
    elif mode == "paa":
        x, y, w, h = (int(t) for t in kv["rect"].split(","))
        before = load_rgb(kv["before"], W, H)
        want = before.copy()
        top = H - y - h
        want[top:top + h, x:x + w] = post_aa(before[top:top + h, x:x + w], got[top:top + h, x:x + w],
                                             int(kv.get("quality", "0")), tol)
    else:
        tw, th = size("size")
        rgba = np.fromfile(kv["tex"], dtype=np.uint8).reshape(th, tw, 4)
        gamma = float(kv.get("gamma", "1"))
        scan_on = int(kv.get("scan", "0"))
        strength = float(kv.get("strength", "0.5"))
        if mode == "cpu":
            # The CPU-image presenter: rows top to bottom, B, G, R, A bytes.
            rgba = rgba[..., [2, 1, 0, 3]]
            num, den = (int(t) for t in kv.get("aspect", "4:3").split(":"))
            vx, vy, vw, vh = fit(W, H, num, den)
            if 1 <= th <= 191:
                fitted = vh
                vh = max(th * fitted // 240, 1)
                vy += (fitted - vh) // 2
            crop = int(kv.get("crop", "0"))
            cropping = 0 < crop < tw
            if cropping:
                vw = max(crop * vw // tw, 1)
            f = int(kv.get("filter", "0")) - 1 if int(kv.get("smooth", "0")) else -1
            x1 = crop / tw - 0.5 / tw if cropping else 1 - 0.5 / tw
            uv = (0.5 / tw, 0.5 / th, x1, 1 - 0.5 / th)
            scan = (strength, th, vh / th) if scan_on else None
            draw(want, (vx, vy, vw, vh), Tex(rgba, f >= 0), uv, sharp=f if f >= 1 else 0, size=(tw, th),
                 sharp_scale=(vw / tw, vh / th), chroma_on=int(kv.get("chroma", "0")), scan=scan, gamma=gamma)
        else:
            # present_target_quad over a surface (rows of VRAM at the top) of extents 1024 x 512,
            # or those given as "extent" (a native-wide surface).
            sx, sy, sw, sh = (int(t) for t in kv["src"].split(","))
            scale = int(kv["scale"])
            num, den = (int(t) for t in kv.get("aspect", "4:3").split(":"))
            vx, vy, vw, vh = fit(W, H, num, den)
            ex, ey = (float(t) for t in kv.get("extent", "1024x512").split("x"))
            area = scale >= 2 and (sh * scale / vh > 1.25 or sw * scale / vw > 1.25)
            k = 0.5 if scale < 2 else 0.5 / scale
            uv = ((sx + k) / ex, (sy + k) / ey, (sx + sw - k) / ex, (sy + sh - k) / ey)
            scan = (strength, ey, vh / sh) if scan_on else None
            linear = int(kv.get("smooth", "0")) or area
            draw(want, (vx, vy, vw, vh), Tex(rgba, linear), uv, sharp=3 if area else 0,
                 size=(ex * scale, ey * scale), sharp_scale=(vw / (sw * scale), vh / (sh * scale)), scan=scan,
                 gamma=gamma)
    diff = np.abs(got - want)
    worst = diff.max()
    where = np.unravel_index(diff.argmax(), diff.shape)
    ok = worst <= tol + 1e-9
    print("%s %s: worst %.2f/255 at row %d col %d (got %s, want %s)" % (
        "ok" if ok else "FAIL", kv.get("name", "?"), worst * 255, where[0], where[1],
        np.round(got[where[0], where[1]] * 255, 1), np.round(want[where[0], where[1]] * 255, 1)))
    return ok


def main():
    ok = True
    for line in open(sys.argv[1]):
        if line.strip():
            kv, size = parse(line)
            ok = run_case(kv, size) and ok
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
