"""Writes the reference cases of the GTE's precision services, one per line.

Usage: make_precision_cases.py OUT_FILE

Every expected value comes from Python, never from our C++:
  rtp    RTPS/RTPT through the GTE model with the field-of-view scale (H scaled as the
         host's ratio scales it), a render view offset or a render pose rotation;
  geom   the 16.16 screen positions the GTE model computes for the pgxp_mesh program's
         projected vertices (what the geometry-correction cache must hold for their words);
  fnv    32-bit FNV-1a over a call site and a vertex (the frame-generation source hash);
  slerp  rotation blends by numpy quaternion slerp (independent of our conversion code);
  toml   fov_scale fixtures whose parsed value Python's tomllib confirms.
Line formats are given by the writers below; numbers are hexadecimal unless noted.
"""

import math
import sys
import tomllib

import numpy as np

import make_pgxp_mesh as mesh
from gte_model import Gte, s16, u32

RTPS, RTPT, SF = 0x01, 0x30, 1 << 19


class PoseGte(Gte):
    """The model with a render view offset and an optional pose rotation."""

    def __init__(self, rotation, view):
        super().__init__()
        self.rotation, self.view = rotation, view

    def camera_space(self, n):
        if self.rotation is None:
            rt, tr = self.matrix(0), self.ctrl_vec(5)
            return [self.row(k + 1, tr[k] + self.view[k], rt[k], self.vec(n)) for k in range(3)]
        s = super().camera_space(n)
        m = self.rotation
        return [((s[0] * m[3 * k] + s[1] * m[3 * k + 1] + s[2] * m[3 * k + 2]) >> 12) + self.view[k] * 0x1000
                for k in range(3)]


def scene():
    """Register writes of a small scene: a rotation, a translation, three vertices."""
    ctrl = {0: 0x00000F80 | (u32(-0x200) & 0xFFFF) << 16, 1: 0x00000180, 2: 0x0000FC0 | 0x00400000,
            3: 0x00000000 | (u32(-0x100) & 0xFFFF) << 16, 4: 0x0FC0, 5: 40, 6: u32(-25), 7: 0x900,
            24: 160 << 16 | 0x3000, 25: 120 << 16, 26: 0x1000, 27: u32(-0x10), 28: 0x1400000}
    data = {0: (u32(-300) & 0xFFFF) | 200 << 16, 1: 120, 2: 250 | (u32(-150) & 0xFFFF) << 16, 3: u32(-200),
            4: 37 | 91 << 16, 5: 400}
    return ctrl, data


def run_model(g, ctrl, data, cmd):
    for i, w in ctrl.items():
        g.write_ctrl(i, w)
    for i, w in data.items():
        g.write_data(i, w)
    assert g.execute(cmd)
    return [g.read_data(i) for i in range(32)] + [g.read_ctrl(31)]


def rtp_cases():
    """rtp NAME CMD ROTATE M1..M9 VIEWX VIEWY VIEWZ FOVNUM FOVDEN NWRITES (d|c IDX VALUE)... 33 RESULTS"""
    ctrl, data = scene()
    rot = [0x0E00, 0, u32(-0x07C0) & 0xFFFFFFFF, 0, 0x1000, 0, 0x07C0, 0, 0x0E00]
    rot_signed = [s for s in (0x0E00, 0, -0x07C0, 0, 0x1000, 0, 0x07C0, 0, 0x0E00)]
    ident = [0x1000, 0, 0, 0, 0x1000, 0, 0, 0, 0x1000]
    cases = []
    for cmd in (RTPS | SF, RTPT | SF):
        # A field-of-view scale of 1.5: H = 0x1000 projects as 0xAAA.
        scaled = dict(ctrl)
        scaled[26] = 0x1000 * 1000 // 1500
        assert scaled[26] == 0xAAA
        cases.append(("fov_1000_1500", cmd, 0, ident, (0, 0, 0), (1000, 1500), run_model(Gte(), scaled, data, cmd)))
        cases.append(("view_offset", cmd, 0, ident, (30, -12, 200), (1, 1),
                      run_model(PoseGte(None, (30, -12, 200)), ctrl, data, cmd)))
        cases.append(("pose_rotation", cmd, 1, rot, (30, -12, 200), (1, 1),
                      run_model(PoseGte(rot_signed, (30, -12, 200)), ctrl, data, cmd)))
    lines = []
    writes = [("c", i, w) for i, w in ctrl.items()] + [("d", i, w) for i, w in data.items()]
    for name, cmd, rotate, m, view, fov, out in cases:
        f = [name, "%x" % cmd, "%x" % rotate] + ["%x" % u32(v) for v in m] + ["%x" % u32(v) for v in view]
        f += ["%x" % fov[0], "%x" % fov[1], "%x" % len(writes)]
        for kind, i, w in writes:
            f += [kind, "%x" % i, "%x" % w]
        f += ["%x" % v for v in out]
        lines.append("rtp " + " ".join(f))
    return lines


def geom_cases():
    """geom WORD X Y: the pgxp_mesh program's RTPT and RTPS vertices."""
    g = Gte()
    for i, w in mesh.ctrl_words().items():
        g.write_ctrl(i, w)
    rows = []
    for n, v in enumerate(mesh.RTPT_VERTS + [mesh.RTPS_VERT]):
        a, b = mesh.vec_words(v)
        g.write_data(0, a)
        g.write_data(1, b)
        assert g.execute(mesh.RTPS)
        x, y = g.screen16
        word = g.read_data(14)
        assert x >> 16 == s16(word) and y >> 16 == s16(word >> 16)
        rows.append("geom %08x %08x %08x" % (word, u32(x), u32(y)))
    return rows


def fnv1a(data):
    h = 0x811C9DC5
    for b in data:
        h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
    return h or 1


def fnv_cases():
    """fnv SITE VX VY VZ HASH (vertex components as 16-bit words)."""
    rows = []
    for site, v in ((0x0801234C, (100, -200, 300)), (0x1FFFFFFC, (-1, 0, 0x7FFF)), (0, (0, 0, 0))):
        data = site.to_bytes(4, "little") + b"".join((c & 0xFFFF).to_bytes(4, "little") for c in v)
        rows.append("fnv %x %x %x %x %x" % (site, *(c & 0xFFFF for c in v), fnv1a(data)))
    return rows


def rot_matrix(axis, degrees):
    axis = np.array(axis, dtype=float) / np.linalg.norm(axis)
    t = math.radians(degrees)
    k = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    return np.eye(3) + math.sin(t) * k + (1 - math.cos(t)) * k @ k


def fixed(m):
    return [int(v) for v in np.round(np.asarray(m) * 4096).astype(int).flatten()]


def quat_of(m):
    """Quaternion (w, x, y, z) of a rotation by the eigenvector of Bar-Itzhack's K matrix."""
    m = np.asarray(m, dtype=float)
    k = np.array([
        [m[0, 0] - m[1, 1] - m[2, 2], m[1, 0] + m[0, 1], m[2, 0] + m[0, 2], m[2, 1] - m[1, 2]],
        [m[1, 0] + m[0, 1], m[1, 1] - m[0, 0] - m[2, 2], m[2, 1] + m[1, 2], m[0, 2] - m[2, 0]],
        [m[2, 0] + m[0, 2], m[2, 1] + m[1, 2], m[2, 2] - m[0, 0] - m[1, 1], m[1, 0] - m[0, 1]],
        [m[2, 1] - m[1, 2], m[0, 2] - m[2, 0], m[1, 0] - m[0, 1], m[0, 0] + m[1, 1] + m[2, 2]]]) / 3.0
    w, v = np.linalg.eigh(k)
    x, y, z, qw = v[:, np.argmax(w)]
    return np.array([qw, x, y, z])


def matrix_of(q):
    w, x, y, z = q / np.linalg.norm(q)
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                     [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                     [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])


def slerp(a, b, f):
    qa, qb = quat_of(a), quat_of(b)
    d = float(np.dot(qa, qb))
    if d < 0:
        qb, d = -qb, -d
    t = math.acos(min(1.0, d))
    return matrix_of((math.sin((1 - f) * t) * qa + math.sin(f * t) * qb) / math.sin(t))


def slerp_cases():
    """slerp NAME FRACTION(decimal) MAXANGLE(decimal) A1..A9 B1..B9 BLENDS [R1..R9]"""
    mirror = np.diag([1.0, 1.0, -1.0])
    a, b = rot_matrix((1, 2, 3), 10), rot_matrix((1, 2, 3), 40)
    c = rot_matrix((0, 0, 1), 90)
    rows = []

    def row(name, f, max_angle, ma, mb, result):
        fa, fb = fixed(ma), fixed(mb)
        tail = "1 " + " ".join("%d" % v for v in result) if result is not None else "0"
        rows.append("slerp %s %r %r %s %s %s" % (name, f, max_angle, " ".join(map(str, fa)),
                                                 " ".join(map(str, fb)), tail))

    # The blend of the fixed-point inputs, as numpy sees them.
    def blend(ma, mb, f, flip=False):
        fa, fb = (np.array(fixed(m), dtype=float).reshape(3, 3) / 4096 for m in (ma, mb))
        if flip:
            fa, fb = mirror @ fa, mirror @ fb
        r = slerp(fa, fb, f)
        return fixed(mirror @ r if flip else r)

    row("30_degrees_apart", 0.5, 1.2, a, b, blend(a, b, 0.5))
    row("30_degrees_at_a_quarter", 0.25, 0.0, a, b, blend(a, b, 0.25))
    row("90_degrees_beyond_1.2", 0.5, 1.2, np.eye(3), c, None)
    row("one_mirrored", 0.5, 0.0, a, mirror @ b, None)
    row("both_mirrored", 0.5, 0.0, mirror @ a, mirror @ b, blend(mirror @ a, mirror @ b, 0.5, flip=True))
    return rows


TOML_CASES = [
    # name, file text, the value tomllib must see, result (decimal), message fragment
    ("eight", "[video]\nfov_scale = 8\n", 8, "8", ""),
    ("above_eight", "[video]\nfov_scale = 8.0001\n", 8.0001, "1", "must be > 0 and <= 8"),
    ("zero", "[video]\nfov_scale = 0\n", 0, "1", "must be > 0 and <= 8"),
    ("negative", "[video]\nfov_scale = -1.5\n", -1.5, "1", "must be > 0 and <= 8"),
    ("nan", "[video]\nfov_scale = nan\n", "nan", "1", "must be > 0 and <= 8"),
    ("inf", "[video]\nfov_scale = inf\n", math.inf, "1", "must be > 0 and <= 8"),
    ("string", "[video]\nfov_scale = \"2\"\n", "2", "1", "must be a number"),
    ("boolean", "[video]\nfov_scale = true\n", True, "1", "must be a number"),
    ("integer_two", "[video]\nfov_scale = 2\n", 2, "2", ""),
    ("fraction", "# a comment\n[video]\nwidth = 640\nfov_scale = 1.25\n", 1.25, "1.25", ""),
    ("no_video", "[audio]\nfov_scale = 2\n", None, "1", ""),
    ("no_key", "[video]\nwidth = 640\n", None, "1", ""),
]


def toml_cases():
    """toml NAME RESULT MESSAGE_OR_- TEXT (the text with newlines as \\n, to the line's end)"""
    rows = []
    for name, text, seen, result, message in TOML_CASES:
        value = tomllib.loads(text).get("video", {}).get("fov_scale")
        if seen == "nan":
            assert isinstance(value, float) and math.isnan(value), name
        else:
            assert value == seen and type(value) is type(seen), (name, value)
        rows.append("toml %s %s %s %s" % (name, result, message.replace(" ", "_") or "-",
                                          text.replace("\n", "\\n")))
    return rows


def main():
    lines = rtp_cases() + geom_cases() + fnv_cases() + slerp_cases() + toml_cases()
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
