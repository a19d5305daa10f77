"""The headset records' layouts (struct, native alignment) and the pose maths (numpy), the
reference for test_vr_pose.cpp. Usage: vr_model.py layout FILE | poses FILE; FILE holds the
C++ side's lines; prints every line that differs and exits 1 when one does."""
import re
import struct
import sys

import numpy as np

LAYOUTS = {
    "PSXOpenXRInput": [("struct_size", "I"), ("focused", "I"), ("active", "2I"), ("synthetic", "I"),
                       ("stick", "4f"), ("sequence", "Q"), ("trigger", "2f"), ("squeeze", "2f"),
                       ("trigger_active", "2I"), ("squeeze_active", "2I"), ("buttons", "2I"),
                       ("buttons_active", "2I")],
    "PSXOpenXRHands": [("struct_size", "I"), ("focused", "I"), ("synthetic", "I"), ("origin_valid", "I"),
                       ("sequence", "Q"), ("predicted_time", "Q"), ("age_ms", "i"), ("origin_position_m", "3d"),
                       ("origin_orientation_xyzw", "4d"), ("pose", "2I7f2I7f2I7f2I7f")],
    "PSXOpenXRStats": [("compiled", "I"), ("enabled", "I"), ("initialized", "I"), ("running", "I"), ("state", "I"),
                       ("tracking", "I"), ("frame_open", "I"), ("result", "i"), ("last_failure_result", "i"),
                       ("last_failure", "P"), ("view_flags", "Q"), ("stage", "P"), ("waits", "Q"),
                       ("submitted", "Q"), ("empty", "Q"), ("failures", "Q"), ("predicted_time", "Q"),
                       ("ipd_m", "f"), ("units_per_meter", "d"), ("gl_version", "Q"), ("min_gl_version", "Q"),
                       ("max_gl_version", "Q"), ("swapchain_format", "q"), ("runtime", "128s"),
                       ("eye_pose", "14f"), ("fov_lrud", "8f"), ("view", "38i"), ("submitted_pair_id", "Q"),
                       ("submitted_guest_cycle", "Q"), ("submitted_predicted_time", "Q"), ("submitted_layer", "I"),
                       ("quad_submitted", "Q"), ("quad_distance_m", "d"), ("quad_width_m", "d"),
                       ("quad_height_m", "d"), ("submitted_source", "I"), ("native_submitted", "Q"),
                       ("submitted_native_frame", "Q"), ("losses", "Q")],
}


def layout_lines():
    out = []
    for name, fields in LAYOUTS.items():
        fmt = "@"
        for field, code in fields:
            base = re.match(r"\d*(\w)", code).group(1)
            out.append("%s %s %d" % (name, field, struct.calcsize(fmt + "0" + base)))
            fmt += code
        # The record's size: its fields, padded to its widest member's alignment (8).
        out.append("%s size %d" % (name, struct.calcsize(fmt + "0Q")))
    return out


S = np.diag([1.0, -1.0, -1.0])


def matrix(q):
    q = np.asarray(q, float)
    if not np.all(np.isfinite(q)):
        return None
    n = float(q @ q)
    if not 0.5 <= n <= 1.5:
        return None
    x, y, z, w = q / np.sqrt(n)
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                     [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
                     [2 * (x * z - y * w), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]])


def rnd(v):
    return int(np.sign(v) * np.floor(abs(v) + 0.5))


def view(q1, p1, q2, p2, fov, units, w, h):
    a, b = matrix(q1), matrix(q2)
    if a is None or b is None or not 1 <= w <= 1024 or not 1 <= h <= 512 or not 1 <= units <= 65536:
        return None
    if any(abs(f) >= 1.56 for f in fov):
        return None
    tl, tr, tu, td = np.tan(fov)
    if tr - tl <= 0.05 or tu - td <= 0.05:
        return None
    r = S @ (a.T @ b) @ S
    t = S @ (units * a.T @ (np.asarray(p2) - np.asarray(p1)))
    if np.any(np.abs(t) > 65536):
        return None
    xs, ys = w / (tr - tl), h / (tu - td)
    proj = [xs, ys, -tl * xs - w / 2, tu * ys - h / 2]
    if any(abs(v) > 32767 for v in proj):
        return None
    return [rnd(4096 * v) for v in r.flat] + [rnd(v) for v in t] + [rnd(v * 65536) for v in proj]


def transform(q1, p1, q2, p2, units):
    a, b = matrix(q1), matrix(q2)
    if a is None or b is None or not 1 <= units <= 65536:
        return None
    r = S @ (b.T @ a) @ S
    t = S @ (units * b.T @ (np.asarray(p1) - np.asarray(p2)))
    if np.any(np.abs(t) > 65536):
        return None
    return list(r.flat) + list(t)


def check_poses(lines):
    bad = []
    for line in lines:
        kind, *v = line.split()
        nums = [float(x) for x in v]
        q1, p1, q2, p2 = nums[0:4], nums[4:7], nums[7:11], nums[11:14]
        if kind == "view":
            fov, units, w, h = nums[14:18], nums[18], int(nums[19]), int(nums[20])
            got = [int(x) for x in nums[21:]]
            want = view(q1, p1, q2, p2, fov, units, w, h)
            if (want is None and got != [0]) or (want is not None and got != [1] + want):
                bad.append("%s\n  want %s" % (line, want))
        else:
            units, got = nums[14], nums[15:]
            want = transform(q1, p1, q2, p2, units)
            if want is None:
                ok = got == [0]
            else:
                ok = got[0] == 1 and np.allclose(got[1:], want, rtol=1e-9, atol=1e-9)
            if not ok:
                bad.append("%s\n  want %s" % (line, want))
    return bad


def main():
    mode, path = sys.argv[1], sys.argv[2]
    with open(path) as f:
        lines = [l.strip() for l in f if l.strip()]
    if mode == "layout":
        want = layout_lines()
        bad = [("got  %s\nwant %s" % (g, w)) for g, w in zip(lines, want) if g != w]
        if len(lines) != len(want):
            bad.append("%d lines, want %d" % (len(lines), len(want)))
    else:
        bad = check_poses(lines)
    for b in bad[:20]:
        print(b)
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
