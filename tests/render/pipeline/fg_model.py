"""Reference model of frame generation's geometry, written from the rules with numpy.

Makes synthetic pairs of frames (views of a meshed surface seen by a camera that moved by a
known rotation and translation, with vertices that move on their own, duplicated identities
and vertices without identities), and computes what the runtime must compute for them: the
camera fit (same sampling generator and seed, refits with numpy's symmetric eigen-solver), the
vertex marks, the placement at any phase and the screen-space matching of 2D primitives.
Also reads and writes the job files of the C++ driver (tests/render/pipeline/driver).
"""
import math
import struct

import numpy as np

PRIM = np.dtype([('command', '<i4'), ('hash', '<u4'), ('view_key', '<u4'), ('area', '<f4', 4),
                 ('source_id', '<u4', 3), ('sx', '<f4', 3), ('sy', '<f4', 3), ('pos', '<f4', (3, 3)),
                 ('proj', '<f4', 3)])
MARK = np.dtype([('kind', 'u1'), ('view', 'i1'), ('paired', 'u1'), ('pad', 'u1'), ('partner', '<f4', 3)])
assert PRIM.itemsize == 112 and MARK.itemsize == 16

F32 = np.float32


def f32(v):
    return float(F32(v))


def fnv(seed, words):
    h = seed
    for w in words:
        for b in range(4):
            h ^= (w >> (8 * b)) & 0xFF
            h = (h * 16777619) & 0xFFFFFFFF
    return h


def defaults():
    return dict(iterations=64, inlier_px=1.0, min_share=0.5, min_pairs=24, max_turn=0.35, max_shift=0.5,
                object_tol=0.25, allow_partial=0, freeze_small_views=0)


# ---------------------------------------------------------------- rotations

def quat_matrix(q):
    w, x, y, z = q
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
                     [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
                     [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]])


def axis_angle_quat(axis, angle):
    a = np.asarray(axis, float)
    a = a / np.linalg.norm(a)
    return np.concatenate([[math.cos(angle / 2)], a * math.sin(angle / 2)])


def pose(q, t_vec, t):
    """R, R_t and t x T of a view at phase t."""
    w = q[0]
    theta = 2 * math.acos(min(abs(w), 1.0))
    s = math.sqrt(max(1 - w * w, 0.0))
    qt = np.array([1.0, 0, 0, 0])
    if s > 1e-9:
        axis = np.asarray(q[1:]) / s
        if w < 0:
            axis = -axis
        qt = np.concatenate([[math.cos(theta * t / 2)], axis * math.sin(theta * t / 2)])
    return quat_matrix(q), quat_matrix(qt), t * np.asarray(t_vec, float)


def affine(q, t_vec, t):
    r, rt, tt = pose(q, t_vec, t)
    m = rt @ r.T
    return m, tt - m @ np.asarray(t_vec, float)


# ---------------------------------------------------------------- the fit

def rigid(p, q):
    """Absolute orientation of the rows of p onto those of q (f64): (quaternion, translation)."""
    pc, qc = p.mean(axis=0), q.mean(axis=0)
    s = (p - pc).T @ (q - qc)
    (sxx, sxy, sxz), (syx, syy, syz), (szx, szy, szz) = s
    n = np.array([[sxx + syy + szz, syz - szy, szx - sxz, sxy - syx],
                  [syz - szy, sxx - syy - szz, sxy + syx, szx + sxz],
                  [szx - sxz, sxy + syx, -sxx + syy - szz, syz + szy],
                  [sxy - syx, szx + sxz, syz + szy, -sxx - syy + szz]])
    if not np.all(np.isfinite(n)):
        return None
    vals, vecs = np.linalg.eigh(n)
    qv = vecs[:, int(np.argmax(vals))]
    qv = qv / np.linalg.norm(qv)
    if qv[0] < 0:
        qv = -qv
    return qv, qc - quat_matrix(qv) @ pc


def gather(prims, key):
    """Distinct (id, x, y, z, proj) of the vertices with identities of one view, sorted."""
    sel = prims[prims['view_key'] == key]
    ids = sel['source_id'].reshape(-1)
    pos = sel['pos'].reshape(-1, 3)
    proj = sel['proj'].reshape(-1)
    keep = ids != 0
    ids, pos, proj = ids[keep], pos[keep], proj[keep]
    order = np.lexsort((np.arange(len(ids)), pos[:, 2], pos[:, 1], pos[:, 0], ids))
    ids, pos, proj = ids[order], pos[order], proj[order]
    if len(ids):
        same = (ids[1:] == ids[:-1])
        for c in range(3):
            a, b = pos[1:, c], pos[:-1, c]
            same &= (a == b) | (np.isnan(a) & np.isnan(b))
        first = np.concatenate([[True], ~same])
        ids, pos, proj = ids[first], pos[first], proj[first]
    return ids, pos, proj


def lcg_picks(count, iterations):
    s = (count ^ 0x9e3779b9) & 0xFFFFFFFF
    for _ in range(iterations):
        steps = []
        for _ in range(3):
            s = (1664525 * s + 1013904223) & 0xFFFFFFFF
            steps.append(s)
        yield [(v >> 8) % count for v in steps]


def median_depth(z):
    z = z.astype(np.float64)
    z = z[np.isfinite(z)]
    if not len(z):
        return 0.0
    lo, hi = float(z.min()), float(z.max())
    if hi == lo:
        return lo
    bins = np.minimum(((z - lo) / (hi - lo) * 63.999).astype(np.int64), 63)
    counts = np.bincount(bins, minlength=64)
    running = np.cumsum(counts)
    b = int(np.argmax(2 * running >= len(z)))
    return lo + (hi - lo) * (b + 0.5) / 64


def fit_view(other, source, key, prm):
    """One view: dict of the view's fields plus the per-point data the marks need."""
    o_ids, o_pos, _ = gather(other, key)
    s_ids, s_pos, s_proj = gather(source, key)
    view = dict(sources=len(s_ids), pairs=0, inliers=0, ok=0, q=[0.0] * 4, t=[0.0] * 3, reason=None)
    pair_of = np.full(len(s_ids), -1)
    P, Q, H = [], [], []
    for i in range(len(s_ids)):
        lo = np.searchsorted(o_ids, s_ids[i], 'left')
        hi = np.searchsorted(o_ids, s_ids[i], 'right')
        if lo == hi:
            continue
        best = lo if hi - lo == 1 else None
        if best is None:
            d1 = d2 = math.inf
            sp = s_pos[i].astype(np.float64)
            for c in range(lo, hi):
                e = o_pos[c].astype(np.float64) - sp
                d = e[0] * e[0] + e[1] * e[1] + e[2] * e[2]
                if d < d1:
                    d1, d2, best = d, d1, c
                elif d < d2:
                    d2 = d
            if best is not None and not d1 <= 0.25 * d2:
                best = None
        if best is None:
            continue
        pair_of[i] = len(P)
        P.append(o_pos[best])
        Q.append(s_pos[i])
        H.append(s_proj[i])
    n = len(P)
    view['pairs'] = n
    P = np.array(P, np.float64).reshape(-1, 3)
    Q = np.array(Q, np.float64).reshape(-1, 3)
    H = np.array(H, np.float64)
    qz = np.abs(Q[:, 2])
    tol = np.where(qz > 1, qz, 1.0) * f32(prm['inlier_px']) / np.where(H > 1, H, 1.0)
    tol2 = tol * tol

    def classify(m):
        e = P @ quat_matrix(m[0]).T + m[1] - Q
        return (e * e).sum(axis=1) < tol2

    extra = dict(s_ids=s_ids, s_pos=s_pos, pair_of=pair_of, P=P, inlier=np.zeros(n, bool))
    if n < prm['min_pairs']:
        view['reason'] = 'few pairs'
        return view, extra
    if prm['iterations'] < 1 or n == 0:
        view['reason'] = 'no consistent camera'
        return view, extra
    best, best_n = None, 0
    for pick in lcg_picks(n, prm['iterations']):
        if len(set(pick)) < 3:
            continue
        m = rigid(P[pick], Q[pick])
        if m is None:
            continue
        k = int(classify(m).sum())
        if k > best_n:
            best, best_n = m, k
    if best_n < 3:
        view['reason'] = 'no consistent camera'
        return view, extra
    for _ in range(2):
        inl = classify(best)
        if inl.sum() > 2:
            m = rigid(P[inl], Q[inl])
            if m is not None:
                best = m
    inl = classify(best)
    extra['inlier'] = inl
    view['inliers'] = int(inl.sum())
    q, t = best
    median = median_depth(s_pos[:, 2])
    angle = 2 * math.acos(min(abs(q[0]), 1.0))
    if not (np.all(np.isfinite(q)) and np.all(np.isfinite(t))):
        view['reason'] = 'no consistent camera'
    elif view['inliers'] < n * f32(prm['min_share']) or view['inliers'] < prm['min_pairs']:
        view['reason'] = 'few inliers'
    elif angle > f32(prm['max_turn']):
        view['reason'] = 'camera turned too far'
    elif median > 0 and float(np.linalg.norm(t)) > median * f32(prm['max_shift']):
        view['reason'] = 'camera moved too far'
    else:
        view.update(ok=1, q=list(q), t=list(t))
    return view, extra


def empty_marks(n):
    m = np.zeros(n * 3, MARK)
    m['view'] = -1
    return m


def cam_fit(other, source, prm):
    """(fit dict, marks) as the runtime's fit gives them."""
    fit = dict(ok=0, reason=None, view_count=0, prim_count=len(source), marked=[0, 0, 0, 0], views=[],
               freeze_small_views=prm['freeze_small_views'])
    marks = empty_marks(len(source))
    if not len(source):
        fit['reason'] = 'no projections'
        return fit, marks
    keys, with_sources = [], []
    for p in source:
        if not p['source_id'].any():
            continue
        k = int(p['view_key'])
        if k not in keys:
            if len(keys) == 4:
                fit['reason'] = 'too many views'
                fit['view_count'] = 4
                return fit, marks
            keys.append(k)
            with_sources.append(0)
            fit['views'].append(dict(key=k, area=[float(a) for a in p['area']]))
        with_sources[keys.index(k)] += 1
    fit['view_count'] = len(keys)
    if not keys:
        fit['reason'] = 'no projections'
        return fit, marks
    significant_failed = any_ok = False
    for v, key in enumerate(keys):
        view, ex = fit_view(other, source, key, prm)
        fit['views'][v].update(view)
        if view['ok']:
            any_ok = True
            mark_view(source, key, v, ex, prm, marks)
        elif with_sources[v] >= prm['min_pairs']:
            if not significant_failed:
                fit['reason'] = view['reason']
            significant_failed = True
    if significant_failed and (not prm['allow_partial'] or not any_ok):
        return fit, empty_marks(len(source))
    fit['ok'] = 1
    complete_marks(source, marks)
    fit['marked'] = [int((marks['kind'] == k).sum()) for k in range(4)]
    return fit, marks


def mark_view(source, key, v, ex, prm, marks):
    index = {}
    for i, (pid, p) in enumerate(zip(ex['s_ids'], ex['s_pos'])):
        index[(int(pid), p.tobytes())] = i
    tol = f32(prm['object_tol'])
    for i in np.nonzero(source['view_key'] == key)[0]:
        p = source[i]
        for k in range(3):
            if not p['source_id'][k]:
                continue
            m = marks[i * 3 + k]
            m['kind'], m['view'] = 1, v
            at = index.get((int(p['source_id'][k]), p['pos'][k].tobytes()))
            if at is None or ex['pair_of'][at] < 0:
                continue
            m['paired'] = 1
            j = ex['pair_of'][at]
            if ex['inlier'][j]:
                continue
            lim = abs(float(p['pos'][k][2])) * tol + 1
            e = ex['P'][j] - p['pos'][k].astype(np.float64)
            if e[0] * e[0] + e[1] * e[1] + e[2] * e[2] <= lim * lim:
                m['kind'] = 2
                m['partner'] = ex['P'][j]
            marks[i * 3 + k] = m


def complete_marks(source, marks):
    for i in range(len(source)):
        m = marks[i * 3:i * 3 + 3]
        if (m['kind'] == 2).any():
            m['kind'][(m['kind'] == 1) & (m['paired'] == 0)] = 3
        marked = int((m['kind'] != 0).sum())
        if marked in (0, 3):
            continue
        view = next((int(m['view'][k]) for k in (2, 1, 0) if m['view'][k] >= 0), -1)
        for k in range(3):
            if m['kind'][k] == 0 and source[i]['source_id'][k] == 0:
                m['kind'][k], m['view'][k] = 3, view
        marks[i * 3:i * 3 + 3] = m


def fit_pair(older, newer, depth_reproject, older_wide, newer_wide, frame_width, wide_margin, n):
    prm = defaults()
    if depth_reproject:
        prm.update(min_share=0.3, allow_partial=1, freeze_small_views=1)
    src_older = False
    if not depth_reproject:
        fit, marks = cam_fit(newer, older, prm)
        if fit['ok'] and fit['views']:
            main = max(range(len(fit['views'])), key=lambda v: (fit['views'][v]['sources'], -v))
            src_older = fit['views'][main]['t'][2] > 0
    if not src_older:
        fit, marks = cam_fit(older, newer, prm)
    if older_wide if src_older else newer_wide:
        for view in fit['views']:
            a = view['area']
            if a[0] <= 0 and a[2] >= f32(frame_width) - 1:
                a[0] = f32(a[0] - f32(wide_margin))
                a[2] = f32(a[2] + f32(wide_margin))
    if fit['ok']:
        source = older if src_older else newer
        _, _, clamped, _, _ = place(source, fit, marks, 1.0 / (max(n, 1) + 1))
        if clamped:
            fit.update(ok=0, reason='camera passes through geometry')
    return fit, marks, src_older


# ---------------------------------------------------------------- placement

def round_key(v):
    return int(-math.floor(-v + 0.5)) if v < 0 else int(math.floor(v + 0.5))


def quant(x, y):
    qx, qy = 16.0 * float(x), 16.0 * float(y)
    if not (abs(qx) < 2e9 and abs(qy) < 2e9):
        return None
    return round_key(qx), round_key(qy)


def cell(v):
    return int(min(max(math.floor(v / 16), -64), 128))


def place(source, fit, marks, t, skip=()):
    """(px, py, clamped, guessed, margins) at phase t; skip names steps whose memory failed:
    'arrays', 'seam', 'average', 'weld'."""
    n = len(source)
    views = min(fit['view_count'], 4)
    sx = source['sx'].reshape(-1).astype(np.float64)
    sy = source['sy'].reshape(-1).astype(np.float64)
    margins = np.zeros(4 * views, F32)
    px, py = sx.astype(F32), sy.astype(F32)
    if not t < 1 or not fit['ok'] or not n or 'arrays' in skip:
        return px, py, 0, 0, margins
    t = max(t, 0.0)
    kind, vw = marks['kind'], marks['view']
    pos = source['pos'].reshape(-1, 3).astype(np.float64)
    proj = source['proj'].reshape(-1).astype(np.float64)
    dx, dy = np.zeros(3 * n), np.zeros(3 * n)
    poses = [pose(v['q'], v['t'], t) for v in fit['views'][:views]]
    Pn = np.full((3 * n, 3), np.nan)
    obj = kind == 2
    partner = marks['partner'].astype(np.float64)
    Pn[obj] = partner[obj] + (pos[obj] - partner[obj]) * t
    for w in range(views):
        sel = (kind == 1) & (vw == w)
        r, rt, tt = poses[w]
        Pn[sel] = (pos[sel] - np.asarray(fit['views'][w]['t'])) @ r @ rt.T + tt  # R_t R^T (P - T) + t T
    act = (obj | ((kind == 1) & (vw >= 0) & (vw < views))) & (pos[:, 2] >= 1)
    near = np.maximum(0.25 * pos[:, 2], 16.0)
    low = act & (Pn[:, 2] < near)
    clamped = int(low.sum())
    Pn[low, 2] = near[low]
    with np.errstate(all='ignore'):
        ddx = Pn[:, 0] * proj / Pn[:, 2] - pos[:, 0] * proj / pos[:, 2]
        ddy = Pn[:, 1] * proj / Pn[:, 2] - pos[:, 1] * proj / pos[:, 2]
    dx[act], dy[act] = ddx[act], ddy[act]
    moving = (kind == 1) | (kind == 2)
    k3 = np.nonzero(kind == 3)[0]
    resolved = np.zeros(3 * n, bool)
    guessed = 0
    if len(k3) and 'seam' not in skip:
        cells = {}
        for v in k3:
            if math.isfinite(sx[v]) and math.isfinite(sy[v]):
                cells.setdefault((cell(sx[v]), cell(sy[v])), []).append(v)
        best = {}
        for i in range(n):
            for k in range(3):
                a, b = 3 * i + k, 3 * i + (k + 1) % 3
                if not (moving[a] and moving[b]):
                    continue
                ax, ay, ex, ey = sx[a], sy[a], sx[b] - sx[a], sy[b] - sy[a]
                len2 = ex * ex + ey * ey
                if not (len2 >= 1 and math.isfinite(len2)):
                    continue
                c0, c1 = cell(min(sx[a], sx[b]) - 0.75), cell(max(sx[a], sx[b]) + 0.75)
                r0, r1 = cell(min(sy[a], sy[b]) - 0.75), cell(max(sy[a], sy[b]) + 0.75)
                if (c1 - c0 + 1) * (r1 - r0 + 1) > 4096:
                    continue
                for cy in range(r0, r1 + 1):
                    for cx in range(c0, c1 + 1):
                        for v in cells.get((cx, cy), ()):
                            wx, wy = sx[v] - ax, sy[v] - ay
                            u = (wx * ex + wy * ey) / len2
                            if not 0 < u < 1:
                                continue
                            ox, oy = wx - u * ex, wy - u * ey
                            dist = math.sqrt(ox * ox + oy * oy)
                            if dist < best.get(v, 0.75):
                                best[v] = dist
                                dx[v] = dx[a] + (dx[b] - dx[a]) * u
                                dy[v] = dy[a] + (dy[b] - dy[a]) * u
                                resolved[v] = True
    if len(k3) and 'average' not in skip:
        open_ = (kind == 3) & ~resolved
        sums = {}
        for i in range(n):
            vs = range(3 * i, 3 * i + 3)
            if not any(open_[v] for v in vs):
                continue
            known = [v for v in vs if moving[v] and not math.isnan(dx[v]) and not math.isnan(dy[v])]
            if not known:
                continue
            mx = sum(dx[v] for v in known) / len(known)
            my = sum(dy[v] for v in known) / len(known)
            spread = max((dx[v] - mx) ** 2 + (dy[v] - my) ** 2 for v in known)
            for v in vs:
                key = quant(sx[v], sy[v]) if open_[v] else None
                if key is None:
                    continue
                s = sums.setdefault(key, [0.0, 0.0, 0])
                s[0] += mx
                s[1] += my
                s[2] += 1
                guessed += spread > 1
        for v in np.nonzero(open_)[0]:
            key = quant(sx[v], sy[v])
            if key in sums:
                s = sums[key]
                dx[v], dy[v] = s[0] / s[2], s[1] / s[2]
    if 'weld' not in skip:
        sums = {}
        keys = [None] * (3 * n)
        for v in range(3 * n):
            if not kind[v]:
                continue
            key = quant(sx[v], sy[v])
            if key is None:
                continue
            key = (key[0] ^ ((int(vw[v]) & 0xFF) << 24), key[1])
            keys[v] = key
            s = sums.setdefault(key, [0.0, 0.0, 0])
            if not (math.isnan(dx[v]) or math.isnan(dy[v])):
                s[0] += dx[v]
                s[1] += dy[v]
                s[2] += 1
        for v in range(3 * n):
            if keys[v] is not None and sums[keys[v]][2]:
                s = sums[keys[v]]
                dx[v], dy[v] = s[0] / s[2], s[1] / s[2]
    area = [(float(v['area'][2]) - float(v['area'][0])) * (float(v['area'][3]) - float(v['area'][1]))
            for v in fit['views'][:views]]
    if fit['freeze_small_views'] and views:
        largest = max(max(area), 0.0)
        for v in range(3 * n):
            if kind[v] and 0 <= vw[v] < views and area[vw[v]] < 0.15 * largest:
                dx[v] = dy[v] = 0.0
    px = (px.astype(np.float64) + dx).astype(F32)
    py = (py.astype(np.float64) + dy).astype(F32)
    for v in range(3 * n):
        w = int(vw[v])
        if not kind[v] or not 0 <= w < views or math.isnan(dx[v]) or math.isnan(dy[v]):
            continue
        x1, y1, x2, y2 = (float(a) for a in fit['views'][w]['area'])
        m = margins[4 * w:4 * w + 4]
        if sx[v] <= x1 + 1:
            m[0] = max(float(m[0]), sx[v] + dx[v] - x1)
        if sy[v] <= y1 + 1:
            m[1] = max(float(m[1]), sy[v] + dy[v] - y1)
        if sx[v] >= x2 - 1:
            m[2] = max(float(m[2]), x2 - (sx[v] + dx[v]))
        if sy[v] >= y2 - 1:
            m[3] = max(float(m[3]), y2 - (sy[v] + dy[v]))
    return px, py, clamped, guessed, margins


# ---------------------------------------------------------------- screen-space matching

def hud_lerp(a, b, t, limit):
    px = a['sx'].reshape(-1).copy()
    py = a['sy'].reshape(-1).copy()
    if not (0 < t < 1) or not len(a):
        return px, py
    j = 0
    for i in range(len(a)):
        pa = a[i]
        if pa['source_id'].any():
            continue
        cands = 0
        for k in range(j, len(b)):
            if cands >= 8:
                break
            pb = b[k]
            if pb['source_id'].any():
                continue
            cands += 1
            if pb['hash'] != pa['hash'] or pb['view_key'] != pa['view_key']:
                continue
            j = k + 1
            ex = pb['sx'].astype(np.float64) - pa['sx']
            ey = pb['sy'].astype(np.float64) - pa['sy']
            if np.all(np.abs(ex) <= limit) and np.all(np.abs(ey) <= limit) and (ex.any() or ey.any()):
                px[3 * i:3 * i + 3] = (pa['sx'] + ex * t).astype(F32)
                py[3 * i:3 * i + 3] = (pa['sy'] + ey * t).astype(F32)
            break
    return px, py


def hud_match(a, b, limit):
    px, py = hud_lerp(a, b, 0.5, limit)
    sx, sy = a['sx'], a['sy']
    small = (sx.max(axis=1) - sx.min(axis=1) <= 48) & (sy.max(axis=1) - sy.min(axis=1) <= 48)
    changed = ((px.reshape(-1, 3) != sx) | (py.reshape(-1, 3) != sy)).any(axis=1)
    return (small & changed).astype(np.uint8)


# ---------------------------------------------------------------- synthetic frames

def area_words(area):
    return [int(v) & 0xFFFFFFFF for v in area]


class Scene:
    """Two frames of one or more views: `other` and `source`, with the known motion per view
    (q, t mapping other-frame view space onto the source frame's)."""

    def __init__(self):
        self.other = []
        self.source = []
        self.truth = []

    def lists(self):
        return np.array(self.other, PRIM), np.array(self.source, PRIM)


def mesh_view(scene, rng, area, count, q, t, H=300.0, depth=(500.0, 1500.0), integer=True, outliers=0.0,
              object_share=0.7, duplicates=0.0, no_id=0.0, id_base=1, hud=0, attr=7, grid=None, seams=0, layers=0):
    """Adds one view: a jittered grid of about count vertices (or grid = (columns, rows))
    spread over the draw area, meshed into triangles that share their vertices, seen from both
    frames; seams adds triangles with a vertex without identity on an edge of the mesh, layers
    copies of triangles farther away on the same screen positions (shared positions whose
    vertices move apart)."""
    x1, y1, x2, y2 = area
    cols = max(2, int(round(math.sqrt(count * (x2 - x1) / (y2 - y1)))))
    rows = max(2, int(math.ceil(count / cols)))
    if grid:
        cols, rows = grid
    cx, cy = (x1 + x2) / 2, (y1 + y2) / 2
    gx = np.linspace(x1, x2, cols)
    gy = np.linspace(y1, y2, rows)
    sxv, syv = np.meshgrid(gx, gy)
    jit = min((x2 - x1) / cols, (y2 - y1) / rows) * 0.3
    inner = np.zeros(sxv.shape, bool)
    inner[1:-1, 1:-1] = True  # the outer ring stays on the draw area's edges
    sxv = sxv + np.where(inner, rng.uniform(-jit, jit, sxv.shape), 0)
    syv = syv + np.where(inner, rng.uniform(-jit, jit, syv.shape), 0)
    z = rng.uniform(depth[0], depth[1], sxv.shape)
    Q = np.stack([(sxv - cx) * z / H, (syv - cy) * z / H, z], axis=-1).reshape(-1, 3)
    r = quat_matrix(q)
    P = (Q - t) @ r  # R^T (Q - t), row by row
    nv = len(Q)
    ids = id_base + np.arange(nv, dtype=np.int64)
    own = rng.permutation(nv) < round(outliers * nv)
    # vertices that move on their own: most within the object tolerance, the rest far
    near_obj = rng.random(nv) < object_share
    mag = np.where(near_obj, rng.uniform(0.05, 0.2, nv) * z.reshape(-1), rng.uniform(0.4, 0.8, nv) * z.reshape(-1))
    dirn = rng.normal(size=(nv, 3))
    dirn /= np.linalg.norm(dirn, axis=1, keepdims=True)
    P = P + np.where(own[:, None], dirn * mag[:, None], 0.0)
    if duplicates > 0:
        dup = np.nonzero(rng.random(nv) < duplicates)[0]
        ids[dup] = ids[rng.permutation(dup)] if len(dup) > 1 else ids[dup]
    ids[rng.random(nv) < no_id] = 0
    if integer:
        Q, P = np.round(Q), np.round(P)
    Q, P = Q.astype(F32), P.astype(F32)
    ids = (ids & 0xFFFFFFFF).astype(np.uint32)
    cxs, cys = F32(cx), F32(cy)

    def screen(V):
        V = V.astype(np.float64)
        return (V[:, 0] * H / V[:, 2] + cx).astype(F32), (V[:, 1] * H / V[:, 2] + cy).astype(F32)

    ssx, ssy = screen(Q)
    osx, osy = screen(P)
    key = fnv(0x811c9dc5, area_words(area))
    tris = []
    for rr in range(rows - 1):
        for c in range(cols - 1):
            a, b, d, e = rr * cols + c, rr * cols + c + 1, (rr + 1) * cols + c, (rr + 1) * cols + c + 1
            tris += [(a, b, d), (b, e, d)]
    frames = [[scene.other, P, osx, osy], [scene.source, Q, ssx, ssy]]
    if seams:
        # a vertex halfway along the first edge of a triangle, without identity: a T-junction
        pick = rng.choice(len(tris), seams, replace=False)
        ids = np.concatenate([ids, np.zeros(seams, np.uint32)])
        for f in frames:
            a, b = np.array([tris[i][0] for i in pick]), np.array([tris[i][1] for i in pick])
            f[1] = np.concatenate([f[1], ((f[1][a].astype(np.float64) + f[1][b]) / 2).astype(F32)])
            f[2] = np.concatenate([f[2], ((f[2][a].astype(np.float64) + f[2][b]) / 2).astype(F32)])
            f[3] = np.concatenate([f[3], ((f[3][a].astype(np.float64) + f[3][b]) / 2).astype(F32)])
        tris += [(tris[i][0], nv + j, tris[i][2]) for j, i in enumerate(pick)]
    if layers:
        pick = rng.choice(len(tris), layers, replace=False)
        corners = np.array([tris[i] for i in pick]).reshape(-1)
        base = len(ids)
        ids = np.concatenate([ids, (id_base + 500000 + np.arange(len(corners))).astype(np.uint32)])
        for f in frames:
            f[1] = np.concatenate([f[1], (f[1][corners].astype(np.float64) * 1.5).astype(F32)])
            f[2] = np.concatenate([f[2], f[2][corners]])
            f[3] = np.concatenate([f[3], f[3][corners]])
        tris += [tuple(base + 3 * j + k for k in range(3)) for j in range(layers)]
    for n, tri in enumerate(tris):
        h = fnv(fnv(0x811c9dc5, [attr, n]), area_words(area))
        for lst, V, tsx, tsy in frames:
            lst.append((len(lst), h, key, area, [ids[i] for i in tri], [tsx[i] for i in tri],
                        [tsy[i] for i in tri], [V[i] for i in tri], [H] * 3))
    for n in range(hud):
        add_sprite(scene.other, area, key, n, 20 + 30 * n, 20, 16, 16)
        add_sprite(scene.source, area, key, n, 20 + 30 * n, 20, 16, 16)
    scene.truth.append(dict(q=np.asarray(q, float), t=np.asarray(t, float), key=key, H=H))
    return key


def add_sprite(lst, area, key, n, x, y, w, h, hash_=None):
    """A 2D quad (two triangles without identities)."""
    hh = hash_ if hash_ is not None else fnv(0x811c9dc5, [0x2D, n])
    zero = [[0.0] * 3] * 3
    for tri in (((x, y), (x + w, y), (x, y + h)), ((x + w, y), (x + w, y + h), (x, y + h))):
        lst.append((len(lst), hh, key, area, [0, 0, 0], [p[0] for p in tri], [p[1] for p in tri], zero, [0.0] * 3))


# ---------------------------------------------------------------- driver files

def write_job(path, a, b, mode=0, prm=None, phases=(), fail_fit=-1, fail_place=-1, pair=None, limit=24.0):
    prm = prm or defaults()
    pair = pair or dict(depth_reproject=0, older_wide=0, newer_wide=0, frame_width=320.0, wide_margin=0.0, n=1)
    with open(path, 'wb') as f:
        f.write(struct.pack('<II', 0x314A4746, mode))
        f.write(struct.pack('<iffIfffiI', prm['iterations'], prm['inlier_px'], prm['min_share'], prm['min_pairs'],
                            prm['max_turn'], prm['max_shift'], prm['object_tol'], prm['allow_partial'],
                            prm['freeze_small_views']))
        f.write(struct.pack('<ii', fail_fit, fail_place))
        f.write(struct.pack('<iiiffi', pair['depth_reproject'], pair['older_wide'], pair['newer_wide'],
                            pair['frame_width'], pair['wide_margin'], pair['n']))
        f.write(struct.pack('<f', limit))
        f.write(struct.pack('<I', len(phases)))
        f.write(struct.pack('<%dd' % len(phases), *phases))
        for lst in (a, b):
            f.write(struct.pack('<I', len(lst)))
            f.write(np.ascontiguousarray(lst, PRIM).tobytes())
