"""Checks frame generation's geometry (the C++ behind fg_driver) against the numpy reference
of fg_model.py on synthetic frames: fg_check.py DRIVER GROUP, GROUP one of fit, failures,
marks, placement, memory. Prints one line per failed check and a closing count."""
import atexit
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

np.seterr(all="ignore")  # the bad-input cases feed NaN and infinities on purpose

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fg_model as fm  # noqa: E402

DRIVER = sys.argv[1]
TMP = tempfile.mkdtemp(prefix='fg-check-')
atexit.register(shutil.rmtree, TMP, True)
FAILED = []
PASSED = [0]


def check(cond, what):
    if cond:
        PASSED[0] += 1
    else:
        FAILED.append(what)
        print('FAIL:', what)


def run(a, b, mode=0, phases=(), **kw):
    job, out_js, out_bin = (os.path.join(TMP, n) for n in ('job', 'out.json', 'out.bin'))
    fm.write_job(job, a, b, mode=mode, phases=phases, **kw)
    subprocess.run([DRIVER, job, out_js, out_bin], check=True)
    with open(out_js) as f:
        res = json.load(f)
    raw = np.fromfile(out_bin, np.uint8)
    if mode == 2:
        nv = len(a) * 3
        arr = raw[:len(phases) * nv * 8].view(np.float32).reshape(len(phases), 2, nv)
        return res, arr, raw[len(phases) * nv * 8:]
    source = a if res['src_older'] else b
    nm = len(source) * 3 * fm.MARK.itemsize
    res['marks'] = raw[:nm].view(fm.MARK)
    res['xy'] = raw[nm:].view(np.float32).reshape(len(phases), 2, len(source) * 3)
    return res


def scene(views, seed=1):
    """views: list of dicts of mesh_view arguments (area, count, q, t, ...)."""
    rng = np.random.default_rng(seed)
    sc = fm.Scene()
    base = 1
    for v in views:
        v = dict(v)
        fm.mesh_view(sc, rng, v.pop('area'), v.pop('count'), v.pop('q'), v.pop('t'), id_base=base, **v)
        base += 1000000
    return sc


FULL = (0.0, 0.0, 319.0, 239.0)
TURN = fm.axis_angle_quat((0.3, 1.0, 0.1), 0.05)
SHIFT = np.array([6.0, -4.0, 12.0])


def same_fit(name, got, want, qt_tol=1e-9):
    g = got['fit']
    check(g['ok'] == want['ok'], f'{name}: ok {g["ok"]} != {want["ok"]}')
    check(g['reason'] == (want['reason'] or ''), f'{name}: reason {g["reason"]!r} != {want["reason"]!r}')
    check(g['view_count'] == want['view_count'], f'{name}: view_count')
    check(g['prim_count'] == want['prim_count'], f'{name}: prim_count')
    check(g['marked'] == want['marked'], f'{name}: mark counts {g["marked"]} != {want["marked"]}')
    for v, (gv, wv) in enumerate(zip(g['views'], want['views'])):
        for k in ('sources', 'pairs', 'inliers', 'ok'):
            check(gv[k] == wv.get(k, 0), f'{name}: view {v} {k} {gv[k]} != {wv.get(k, 0)}')
        check(gv['reason'] == (wv.get('reason') or ''), f'{name}: view {v} reason {gv["reason"]!r} != {wv.get("reason")!r}')
        check(gv['area'] == [float(np.float32(a)) for a in wv['area']], f'{name}: view {v} area')
        if wv.get('ok'):
            dq = np.abs(np.array(gv['q']) - wv['q']).max()
            dt = np.abs(np.array(gv['t']) - wv['t']).max()
            check(dq <= qt_tol and dt <= qt_tol, f'{name}: view {v} q/t differ by {dq:.3g}/{dt:.3g}')


def same_marks(name, got, want):
    g = got['marks']
    for f in ('kind', 'view', 'paired'):
        bad = np.nonzero(g[f] != want[f])[0]
        check(not len(bad), f'{name}: marks {f} differ at {bad[:5]} ({len(bad)} in all)')
    obj = want['kind'] == 2
    check(np.array_equal(g['partner'][obj], want['partner'][obj]), f'{name}: partners differ')


def same_inlier_set(name, other, source, got, prm):
    """The C++ motion classifies exactly the model's inliers of each view as inliers."""
    for v, gv in enumerate(got['fit']['views']):
        if not gv['ok']:
            continue
        _, ex = fm.fit_view(other, source, gv['key'], prm)
        m = (np.array(gv['q']), np.array(gv['t']))
        _, pos, proj = fm.gather(source, gv['key'])
        Q = pos[ex['pair_of'] >= 0].astype(np.float64)
        H = proj[ex['pair_of'] >= 0].astype(np.float64)
        qz = np.abs(Q[:, 2])
        tol = np.where(qz > 1, qz, 1.0) * fm.f32(prm['inlier_px']) / np.where(H > 1, H, 1.0)
        e = ex['P'] @ fm.quat_matrix(m[0]).T + m[1] - Q
        inl = (e * e).sum(axis=1) < tol * tol
        check(np.array_equal(inl, ex['inlier']), f'{name}: view {v} inlier sets differ in {int((inl != ex["inlier"]).sum())}')


def compare(name, sc, prm=None, phases=(), motion_tol=None, mode=0):
    prm = prm or fm.defaults()
    other, source = sc.lists()
    got = run(other, source, mode=mode, prm=prm, phases=phases)
    fit, marks = fm.cam_fit(other, source, prm)
    same_fit(name, got, fit)
    same_marks(name, got, marks)
    if fit['ok']:
        same_inlier_set(name, other, source, got, prm)
    if motion_tol:
        for v, truth in enumerate(sc.truth):
            gv = got['fit']['views'][v]
            dq = np.abs(np.array(gv['q']) - truth['q']).max()
            dt = np.abs(np.array(gv['t']) - truth['t']).max()
            qt, tt = motion_tol(v)
            check(dq <= qt and dt <= tt, f'{name}: view {v} off the known motion by {dq:.3g} (q) {dt:.3g} (t); '
                                         f'allowed {qt:.3g} {tt:.3g}')
    return got, fit, marks, other, source


def rounding_allowance(sc, source):
    """What rounding view-space positions to integers allows: six standard errors of a
    least-squares motion from residuals of sqrt(2/12) per coordinate."""
    def tol(v):
        key = sc.truth[v]['key']
        _, pos, _ = fm.gather(source, key)
        pos = pos.astype(np.float64)
        spread = math.sqrt(((pos - pos.mean(axis=0)) ** 2).sum(axis=1).mean())
        sigma = math.sqrt(2 / 12)
        rot = 6 * sigma / (spread * math.sqrt(len(pos)))
        return rot, 6 * sigma / math.sqrt(len(pos)) + 2 * rot * float(np.linalg.norm(pos.mean(axis=0)))
    return tol


# ---------------------------------------------------------------- groups

def group_fit():
    sc = scene([dict(area=FULL, count=2000, q=TURN, t=SHIFT)])
    _, _, _, _, source = compare('integer, no outliers', sc, motion_tol=None)
    compare('integer, no outliers (motion)', sc, motion_tol=rounding_allowance(sc, source))

    sc = scene([dict(area=FULL, count=5000, q=TURN, t=SHIFT, outliers=0.3)], seed=2)
    compare('integer, 30 % outliers', sc, motion_tol=rounding_allowance(sc, sc.lists()[1]))

    # float positions: the known motion itself, to 1e-9 (the translation relative to the depth
    # of the scene, as float storage of positions near 1,000 allows nothing finer)
    sc = scene([dict(area=FULL, count=20000, q=TURN, t=SHIFT, integer=False)], seed=3)
    compare('float, no outliers', sc, motion_tol=lambda v: (1e-9, 1e-9 * 1000))

    sc = scene([dict(area=FULL, count=3000, q=TURN, t=SHIFT, integer=False, outliers=0.3)], seed=4)
    compare('float, 30 % outliers', sc)

    # two views (split screen) with duplicated identities, vertices without identities and HUD
    sc = scene([dict(area=(0.0, 0.0, 159.0, 239.0), count=800, q=TURN, t=SHIFT, outliers=0.2, duplicates=0.1,
                     no_id=0.05, hud=3),
                dict(area=(160.0, 0.0, 319.0, 239.0), count=300, q=fm.axis_angle_quat((1, 0, 0), -0.08),
                     t=[-5.0, 2.0, -20.0], outliers=0.1, duplicates=0.2, no_id=0.1)], seed=5)
    compare('two views, duplicates, no identities', sc)

    # the real-frame plan's pair: direction, widening of full-width views
    for name, q, t, wide in (('camera moves back', TURN, [2.0, 1.0, 30.0], 0),
                             ('camera moves on', TURN, [2.0, 1.0, -30.0], 1)):
        sc = scene([dict(area=FULL, count=1500, q=q, t=t, outliers=0.1)], seed=6)
        older, newer = sc.lists()  # the motion maps the older frame onto the newer one
        pair = dict(depth_reproject=0, older_wide=wide, newer_wide=wide, frame_width=320.0, wide_margin=40.0, n=2)
        got = run(older, newer, mode=1, pair=pair)
        fit, marks, src_older = fm.fit_pair(older, newer, **pair)
        check(got['src_older'] == int(src_older), f'{name}: source older {got["src_older"]} != {src_older}')
        same_fit(name, got, fit)
        same_marks(name, got, marks)
    # moving on (newer frame nearer the scene): fitting newer onto older gives t.z > 0, so the
    # older frame is the source
    check(got['src_older'] == 1, 'camera moves on: the older frame is the source')
    check(got['fit']['views'][0]['area'] == [-40.0, 0.0, 359.0, 239.0], 'full-width view widened by the margin')


def group_failures():
    prm = fm.defaults()

    def expect(name, sc, reason, prm=prm, view_reason=None):
        other, source = sc.lists() if isinstance(sc, fm.Scene) else sc
        got = run(other, source, prm=prm)
        fit, marks = fm.cam_fit(other, source, prm)
        same_fit(name, got, fit)
        same_marks(name, got, marks)
        check(got['fit']['reason'] == reason, f'{name}: reason {got["fit"]["reason"]!r}, want {reason!r}')
        check(got['usable'] == (0 if reason else 1), f'{name}: usable {got["usable"]}')
        if view_reason:
            check(got['fit']['views'][0]['reason'] == view_reason, f'{name}: view reason {got["fit"]["views"][0]["reason"]!r}')
        if not got['usable']:
            check(not got['marks']['kind'].any(), f'{name}: a failed fit leaves every mark at kind 0')
        return got

    areas = [(x * 64.0, 0.0, x * 64.0 + 63.0, 239.0) for x in range(5)]
    expect('five views', scene([dict(area=a, count=60, q=TURN, t=SHIFT) for a in areas]), 'too many views')
    expect('four views', scene([dict(area=a, count=60, q=TURN, t=SHIFT) for a in areas[:4]]), '')

    sc = fm.Scene()
    for n in range(20):
        fm.add_sprite(sc.other, FULL, 99, n, 10 * n, 10, 8, 8)
        fm.add_sprite(sc.source, FULL, 99, n, 10 * n, 10, 8, 8)
    expect('2D only', sc, 'no projections')
    expect('empty source', (sc.lists()[0], sc.lists()[0][:0]), 'no projections')

    # every source vertex has two candidates of its identity in the other frame
    for near, far, reason in ((4.0, 7.0, 'few pairs'), (3.0, 7.0, '')):
        sc = scene([dict(area=FULL, count=100, q=[1, 0, 0, 0], t=[0.0, 0.0, 0.0])], seed=7)
        other, source = sc.lists()
        twin = other.copy()
        other['pos'][:, :, 0] += near
        twin['pos'][:, :, 0] -= far
        both = np.concatenate([other, twin])
        g = run(both, source, prm=prm)
        fit, _ = fm.cam_fit(both, source, prm)
        same_fit(f'candidates at {near} and {far}', g, fit)
        pairs = g['fit']['views'][0]['pairs']
        check((pairs == 0) == (reason == 'few pairs'), f'candidates at {near} and {far}: {pairs} pairs')
        if reason:
            check(g['fit']['reason'] == reason, f'candidates at {near} and {far}: {g["fit"]["reason"]!r}')

    flat = dict(depth=(900.0, 1100.0), integer=False)
    expect('shift 10 at depth 1,000', scene([dict(area=FULL, count=400, q=[1, 0, 0, 0], t=[10.0, 0, 0], **flat)]), '')
    expect('shift 600 at depth 1,000', scene([dict(area=FULL, count=400, q=[1, 0, 0, 0], t=[600.0, 0, 0], **flat)]),
           'camera moved too far')
    expect('turn 0.4 rad', scene([dict(area=FULL, count=400, q=fm.axis_angle_quat((0, 1, 0), 0.4), t=[0.0, 0, 0],
                                       **flat)]), 'camera turned too far')

    # the checks' order: turning is judged before moving; the first large failing view names the
    # fit's failure
    both = dict(area=FULL, count=400, q=fm.axis_angle_quat((0, 1, 0), 0.4), t=[600.0, 0, 0], **flat)
    expect('turn 0.4 rad and shift 600', scene([both]), 'camera turned too far')
    halves = [dict(both, area=(0.0, 0.0, 159.0, 239.0), q=[1, 0, 0, 0]), dict(both, area=(160.0, 0.0, 319.0, 239.0))]
    got = expect('moved, then turned', scene(halves), 'camera moved too far')
    check(got['fit']['views'][1]['reason'] == 'camera turned too far', 'the second view keeps its own failure')

    # 100 pairs, 45 of them on the camera's motion, the rest scattered far
    sc = scene([dict(area=FULL, count=100, grid=(10, 10), q=TURN, t=SHIFT, outliers=0.55, object_share=0.0)], seed=8)
    other, source = sc.lists()
    inl = fm.cam_fit(other, source, dict(prm, min_share=0.3))[0]['views'][0]['inliers']
    check(inl == 45, f'the 100-pair scene has {inl} inliers, not 45 (pick another seed)')
    expect('45 of 100 at share 0.5', sc, 'few inliers')
    expect('45 of 100 at share 0.3', sc, '', prm=dict(prm, min_share=0.3))

    sc = scene([dict(area=FULL, count=200, q=TURN, t=SHIFT)], seed=9)
    expect('iterations 0', sc, 'no consistent camera', prm=dict(prm, iterations=0))

    # all depths equal: the median is that depth
    for shift, reason in ((400.0, ''), (600.0, 'camera moved too far')):
        sc = scene([dict(area=FULL, count=300, q=[1, 0, 0, 0], t=[shift, 0, 0], depth=(1000.0, 1000.0))], seed=17)
        expect(f'equal depths, shift {shift}', sc, reason)

    # bad positions: NaN and huge view-space and screen positions among good ones; the rest of
    # the frame still fits, and the placement keeps the bad vertices where the rules put them
    sc = scene([dict(area=FULL, count=1200, q=TURN, t=SHIFT, outliers=0.2, no_id=0.05, seams=30)], seed=18)
    other, source = sc.lists()
    rng = np.random.default_rng(19)
    for lst in (other, source):
        for field, values in (('pos', (np.nan, 3e38, -3e38, np.inf)), ('sx', (np.nan, 1e30, -np.inf)),
                              ('sy', (np.nan, -1e30))):
            for v in values:
                for i in rng.choice(len(lst), 15, replace=False):
                    flat = lst[field][i].reshape(-1)
                    flat[rng.integers(len(flat))] = v
                    lst[field][i] = flat.reshape(lst[field][i].shape)
    phases = (0.0, 0.5)
    got = run(other, source, prm=prm, phases=phases)
    fit, marks = fm.cam_fit(other, source, prm)
    same_fit('bad positions', got, fit)
    same_marks('bad positions', got, marks)
    check(got['usable'] == 1, f'bad positions: the good vertices still fit ({got["fit"]["reason"]!r})')
    for i, t in enumerate(phases):
        px, py, clamped, guessed, _ = fm.place(source, fit, marks, t)
        gx, gy = got['xy'][i]
        same = (np.isclose(gx, px, atol=1e-3, equal_nan=True) & np.isclose(gy, py, atol=1e-3, equal_nan=True))
        same |= (gx == px) & (gy == py)  # equal infinities
        check(same.all(), f'bad positions t={t}: {int((~same).sum())} vertices off the model')
        check((got['phases'][i]['clamped'], got['phases'][i]['guessed']) == (clamped, guessed),
              f'bad positions t={t}: clamped/guessed')

    one = scene([dict(area=FULL, count=4, grid=(2, 2), q=TURN, t=SHIFT)], seed=20)
    other, source = one.lists()
    got = expect('one primitive each', (other[:1], source[:1]), '')
    check(got['fit']['views'][0]['reason'] == 'few pairs' and not got['marks']['kind'].any(),
          'one primitive each: a small view that fails silently')


def group_marks():
    prm = fm.defaults()
    big = dict(area=(0.0, 0.0, 239.0, 239.0), count=900, q=TURN, t=SHIFT, outliers=0.3, no_id=0.05)
    # a small view (fewer than 24 primitives with sources) with no partner frame fails silently
    sc = scene([big, dict(area=(240.0, 0.0, 319.0, 239.0), count=12, q=TURN, t=SHIFT)], seed=10)
    other, source = sc.lists()
    small_key = sc.truth[1]['key']
    other = other[other['view_key'] != small_key]
    got = run(other, source, prm=prm)
    fit, marks = fm.cam_fit(other, source, prm)
    same_fit('small failing view', got, fit)
    same_marks('small failing view', got, marks)
    check(got['usable'] == 1 and got['fit']['views'][1]['reason'] == 'few pairs', 'a small failing view does not fail the fit')
    check(got['fit']['marked'][2] > 0 and got['fit']['marked'][3] > 0, 'object and neighbour marks present')

    # two large views, one turned too far: fails the fit, unless failed views may be dropped
    sc = scene([big, dict(area=(240.0, 0.0, 319.0, 239.0), count=400, q=fm.axis_angle_quat((0, 1, 0), 0.5),
                          t=[0.0, 0, 0])], seed=11)
    other, source = sc.lists()
    for partial in (0, 1):
        p = dict(prm, allow_partial=partial)
        got = run(other, source, prm=p)
        fit, marks = fm.cam_fit(other, source, p)
        same_fit(f'allow_partial {partial}', got, fit)
        same_marks(f'allow_partial {partial}', got, marks)
        check(got['usable'] == partial, f'allow_partial {partial}: usable {got["usable"]}')
        check(got['fit']['reason'] == 'camera turned too far', f'allow_partial {partial}: {got["fit"]["reason"]!r}')
        in_failed = np.repeat(source['view_key'] == sc.truth[1]['key'], 3)
        check(not got['marks']['kind'][in_failed].any(), f'allow_partial {partial}: the failed view is not marked')
        if partial:
            check(got['marks']['kind'][~in_failed].any(), 'allow_partial: the good view keeps its marks')


def place_checks(name, got, fit, marks, source, phases, freeze_keys=()):
    for i, t in enumerate(phases):
        px, py, clamped, guessed, margins = fm.place(source, fit, marks, t)
        gx, gy = got['xy'][i]
        ph = got['phases'][i]
        err = max(np.nanmax(np.abs(gx - px), initial=0), np.nanmax(np.abs(gy - py), initial=0))
        check(err <= 1e-3 and np.array_equal(np.isnan(gx), np.isnan(px)), f'{name} t={t}: placement off the model by {err:.3g}')
        check((ph['clamped'], ph['guessed']) == (clamped, guessed),
              f'{name} t={t}: clamped/guessed {ph["clamped"]}/{ph["guessed"]} != {clamped}/{guessed}')
        dm = np.abs(np.array(ph['margins'], np.float64) - margins).max(initial=0)
        check(dm <= 1e-3, f'{name} t={t}: margins off by {dm:.3g}')
        sx, sy = source['sx'].reshape(-1), source['sy'].reshape(-1)
        if t >= 1:
            check(np.array_equal(gx, sx) and np.array_equal(gy, sy), f'{name} t={t}: not the recorded positions')
        # camera vertices, where no other vertex shares their screen position: where the
        # model's pose at t projects them, and where fg_view_affine takes them
        kind, view = got['marks']['kind'], got['marks']['view']
        keys = [fm.quant(x, y) for x, y in zip(sx, sy)]
        pos = source['pos'].reshape(-1, 3).astype(np.float64)
        shared = {}
        for v, k in enumerate(keys):
            if kind[v]:
                shared.setdefault((k, view[v]), set()).add((pos[v].tobytes(), int(kind[v])))
        H = source['proj'].reshape(-1).astype(np.float64)
        clean = np.array([kind[v] == 1 and len(shared[(keys[v], view[v])]) == 1
                          and source['view_key'][v // 3] not in freeze_keys for v in range(len(kind))], bool)
        worst = worst_affine = 0.0
        for w, fv in enumerate(fit['views']):
            sel = clean & (view == w)
            if not 0 <= t < 1 or not sel.any():
                continue
            r, rt, tt = fm.pose(fv['q'], fv['t'], t)
            P = pos[sel]
            Pn = (P - np.asarray(fv['t'])) @ r @ rt.T + tt
            keep = Pn[:, 2] >= np.maximum(0.25 * P[:, 2], 16)
            ex = sx[sel] + Pn[:, 0] * H[sel] / Pn[:, 2] - P[:, 0] * H[sel] / P[:, 2]
            worst = max(worst, np.abs(ex - gx[sel])[keep].max(initial=0))
            a = np.array(ph['affine'][w], np.float64)
            Pa = P @ a[:9].reshape(3, 3).T + a[9:]
            ea = sx[sel] + Pa[:, 0] * H[sel] / Pa[:, 2] - P[:, 0] * H[sel] / P[:, 2]
            worst_affine = max(worst_affine, np.abs(ea - gx[sel])[keep].max(initial=0))
        check(worst <= 1e-3, f'{name} t={t}: camera vertices {worst:.3g} px from the pose\'s projection')
        check(worst_affine <= 1e-3, f'{name} t={t}: fg_view_affine {worst_affine:.3g} px from the placement')
        check(ph['affine'][got['fit']['view_count']] is None, f'{name}: a view index past the fit has no affine map')
        # the weld: marked vertices of one view at one position move together
        moved = {}
        for v, k in enumerate(keys):
            if kind[v]:
                moved.setdefault((k, view[v]), set()).add((float(gx[v] - sx[v]), float(gy[v] - sy[v])))
        spread = max((max(abs(a[0] - b[0]) + abs(a[1] - b[1]) for a in s for b in s) for s in moved.values()),
                     default=0)
        check(spread <= 1e-4, f'{name} t={t}: shared vertices move apart by {spread:.3g}')


def group_placement():
    phases = (0.0, 0.3, 0.7, 1.0, 1.5, -0.5)
    sc = scene([dict(area=FULL, count=4000, q=TURN, t=SHIFT, outliers=0.3, no_id=0.05, duplicates=0.05, seams=100,
                     layers=100, hud=2)], seed=12)
    got, fit, marks, other, source = compare('placement', sc, phases=phases)
    place_checks('placement', got, fit, marks, source, phases)

    # float positions, no outliers: at t = 0 camera vertices sit on the other frame's projection
    sc = scene([dict(area=FULL, count=1500, q=TURN, t=SHIFT, integer=False)], seed=13)
    got, fit, marks, other, source = compare('t = 0', sc, phases=(0.0,))
    by_id = {int(i): (x, y) for p in other for i, x, y in zip(p['source_id'], p['sx'], p['sy'])}
    gx, gy = got['xy'][0]
    ids = source['source_id'].reshape(-1)
    err = max(max(abs(gx[v] - by_id[ids[v]][0]), abs(gy[v] - by_id[ids[v]][1])) for v in range(len(ids)) if ids[v])
    check(err <= 1e-3, f't = 0: {err:.3g} px from the other frame\'s projection')

    # two views (duplicates, no identities) and the small one frozen
    sc = scene([dict(area=(0.0, 0.0, 279.0, 239.0), count=1500, q=TURN, t=SHIFT, outliers=0.2, duplicates=0.05,
                     no_id=0.08),
                dict(area=(280.0, 0.0, 319.0, 239.0), count=300, q=TURN, t=[-6.0, 3.0, -9.0], no_id=0.1)], seed=14)
    prm = dict(fm.defaults(), freeze_small_views=1)
    got, fit, marks, other, source = compare('frozen small view', sc, prm=prm, phases=(0.3, 0.6))
    small = sc.truth[1]['key']
    place_checks('frozen small view', got, fit, marks, source, (0.3, 0.6), freeze_keys=(small,))
    in_small = np.repeat(source['view_key'] == small, 3)
    check(np.array_equal(got['xy'][0][0][in_small], source['sx'].reshape(-1)[in_small]), 'a small view stays frozen')

    # the camera backs away past near geometry: the near clamp counts vertices and the plan's
    # test rejects the fit
    sc = scene([dict(area=FULL, count=900, q=[1, 0, 0, 0], t=[0.0, 0.0, 300.0], depth=(100.0, 1800.0),
                     integer=False)], seed=15)
    older, newer = sc.lists()
    pair = dict(depth_reproject=1, older_wide=0, newer_wide=0, frame_width=320.0, wide_margin=0.0, n=1)
    got = run(older, newer, mode=1, pair=pair, phases=(0.5,))
    fit, marks, src_older = fm.fit_pair(older, newer, **pair)
    same_fit('through geometry', got, fit)
    check(got['fit']['reason'] == 'camera passes through geometry', f'through geometry: {got["fit"]["reason"]!r}')
    check(got['usable'] == 0, 'through geometry: the fit is not usable')
    got = run(older, newer, phases=(0.5,))
    fit, marks = fm.cam_fit(older, newer, fm.defaults())
    check(got['phases'][0]['clamped'] > 0 and got['phases'][0]['clamped'] == fm.place(newer, fit, marks, 0.5)[2],
          f'near clamp counts {got["phases"][0]["clamped"]} vertices')


def group_memory():
    # every allocation of the fit, failed in turn: the view it serves fails with "out of memory"
    sc = scene([dict(area=(0.0, 0.0, 159.0, 239.0), count=600, q=TURN, t=SHIFT, outliers=0.2, no_id=0.1,
                     seams=40, layers=40),
                dict(area=(160.0, 0.0, 319.0, 239.0), count=12, q=TURN, t=SHIFT, no_id=0.1)], seed=16)
    other, source = sc.lists()
    base = run(other, source, phases=(0.4,))
    check(base['fit_allocs'] == 2, f'the fit allocates once per view ({base["fit_allocs"]})')
    for k in range(base['fit_allocs']):
        got = run(other, source, phases=(0.4,), fail_fit=k)
        view = got['fit']['views'][k]
        check(view['reason'] == 'out of memory', f'fit allocation {k}: view reason {view["reason"]!r}')
        check((got['fit']['reason'] == 'out of memory') == (k == 0), f'fit allocation {k}: fit reason {got["fit"]["reason"]!r}')
        check(got['usable'] == (k == 1), f'fit allocation {k}: only the small view may fail silently')
    # the real-frame plan's own allocation (the positions of its clamp test, after the one fit
    # and its view) fails the fit with "out of memory"
    pair = dict(depth_reproject=1, older_wide=0, newer_wide=0, frame_width=320.0, wide_margin=0.0, n=1)
    got = run(other, source, mode=1, pair=pair, fail_fit=2)
    check(got['usable'] == 0 and got['fit']['reason'] == 'out of memory',
          f'plan allocation: {got["usable"]} {got["fit"]["reason"]!r}')
    check(run(other, source, mode=1, pair=pair)['usable'] == 1, 'the plan fits this pair when memory suffices')
    # every allocation of the placement: exactly the step it serves is skipped
    fit, marks = fm.cam_fit(other, source, fm.defaults())
    steps = ('arrays', 'seam', 'average', 'weld')
    check(base['phases'][0]['allocs'] == len(steps), f'the placement allocates {base["phases"][0]["allocs"]} times')
    for k, step in enumerate(steps):
        got = run(other, source, phases=(0.4,), fail_place=k)
        px, py, clamped, guessed, _ = fm.place(source, fit, marks, 0.4, skip=(step,))
        err = max(np.abs(got['xy'][0][0] - px).max(), np.abs(got['xy'][0][1] - py).max())
        check(err <= 1e-3, f'placement allocation {k} ({step}): {err:.3g} px off the model without that step')
        full = fm.place(source, fit, marks, 0.4)[0]
        check(not np.array_equal(px, full) or step == 'arrays' and np.array_equal(px, source['sx'].reshape(-1)),
              f'placement allocation {k} ({step}): skipping it changes nothing in this scene')


GROUPS = dict(fit=group_fit, failures=group_failures, marks=group_marks, placement=group_placement,
              memory=group_memory)

if __name__ == '__main__':
    GROUPS[sys.argv[2]]()
    print(f'{PASSED[0]} passed, {len(FAILED)} failed')
    sys.exit(1 if FAILED else 0)
