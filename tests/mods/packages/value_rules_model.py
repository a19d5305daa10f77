#!/usr/bin/env python3
"""Reference models of the mod system's shared value rules, written from their definitions
(not from the C++), checked first against the edge cases those definitions name, then run
over those cases and generated ones. Prints one JSON object: for each rule a list of cases
with the model's answers, every text as hex (texts are byte strings).

    value_rules_model.py SEED
"""
import hashlib
import json
import random
import sys

INT64_MIN = -(2 ** 63)
INT64_MAX = 2 ** 63 - 1


def parse_semver(text: bytes):
    """(valid, major, minor, patch, prerelease); the all-zero invalid result on failure."""
    invalid = (False, 0, 0, 0, b"")
    if b"-" in text:
        core, pre = text.split(b"-", 1)
    else:
        core, pre = text, b""
    parts = core.split(b".")
    if len(parts) != 3:
        return invalid
    nums = []
    for p in parts:
        if not p or any(c < 0x30 or c > 0x39 for c in p):
            return invalid
        v = int(p)
        if v > INT64_MAX:
            return invalid
        nums.append(v)
    return (True, nums[0], nums[1], nums[2], pre)


def cmp(a, b):
    return (a > b) - (a < b)


def compare_semver(a: bytes, b: bytes):
    va, vb = parse_semver(a), parse_semver(b)
    if not va[0] or not vb[0]:
        return cmp(a, b)  # bytes order: byte-wise, a prefix first
    c = cmp(va[1:4], vb[1:4])
    if c:
        return c
    pa, pb = va[4], vb[4]
    if (pa == b"") != (pb == b""):
        return 1 if pa == b"" else -1
    return cmp(pa, pb)


def canonical_int64(text: bytes):
    try:
        s = text.decode("utf-8")
        v = int(s)
    except (UnicodeDecodeError, ValueError):
        return False
    return str(v) == s and INT64_MIN <= v <= INT64_MAX


HEX_DROP = b"_ \t\n\v\f\r"


def parse_hex(text: bytes):
    """The bytes, or None when the text is no hex."""
    kept = bytes(c for c in text if c not in HEX_DROP)
    try:
        return bytes.fromhex(kept.decode("latin-1"))
    except ValueError:
        return None


def valid_option_value(opt, value: bytes):
    kind = opt["type"]
    if kind == "boolean":
        return value in (b"true", b"false")
    if kind == "choice":
        return value in [bytes.fromhex(c) for c in opt["choices"]]
    if not canonical_int64(value):
        return False
    v = int(value)
    lo, hi, step = opt["min"], opt["max"], opt["step"]
    return lo <= v <= hi and step > 0 and (v - lo) % step == 0


def safe_archive_name(name: bytes):
    if not 1 <= len(name) <= 512:
        return False
    if name[:1] in (b"/", b"\\"):
        return False
    if len(name) >= 2 and chr(name[0]).isascii() and chr(name[0]).isalpha() and name[1:2] == b":":
        return False
    if b"\0" in name:
        return False
    parts = name.replace(b"\\", b"/").split(b"/")
    # Normalising collapses repeated separators; a trailing one leaves an empty last name.
    if parts[-1] == b"":
        return False
    parts = [p for p in parts if p != b""]
    kept = []
    for p in parts:
        if p == b".":
            continue
        if p == b".." and kept and kept[-1] != b"..":
            kept.pop()
            continue
        kept.append(p)
    return bool(kept) and all(p not in (b"", b".", b"..") for p in kept)


def fingerprint(text: bytes):
    return hashlib.sha256(text).hexdigest()


def self_check():
    """The outcomes the rules' definitions state, so a wrong model fails here first."""
    assert parse_semver(b"1.2.3") == (True, 1, 2, 3, b"")
    for bad in [b"1.2", b"1.2.3.4", b"1.2.3.", b"1..3", b"1.2.x", b"v1.2.3", b"v1.2", b"1.2.3+build",
                b"1.2.3+build.5", b"9" * 20 + b".0.0", b"0.0." + b"9" * 20]:
        assert not parse_semver(bad)[0], bad
    assert parse_semver(b"1.2.3-") == (True, 1, 2, 3, b"")
    assert compare_semver(b"1.10.0", b"1.9.0") > 0
    assert compare_semver(b"1.0.0-rc.1", b"1.0.0") < 0
    assert compare_semver(b"1.0.0-alpha.10", b"1.0.0-alpha.9") < 0
    assert compare_semver(b"1.0", b"1.0.0") < 0
    for good in [b"-5", b"0", b"42"]:
        assert canonical_int64(good)
    for bad in [b"+5", b"05", b"-0", b" 5", b"5 "]:
        assert not canonical_int64(bad)
    assert parse_hex(b"aB 0c_D1") == parse_hex(b"aB0cD1") == bytes([0xAB, 0x0C, 0xD1])
    assert parse_hex(b"abc") is None and parse_hex(b"") == b"" and parse_hex(b"0g") is None
    opt = {"type": "integer", "min": 0, "max": 10, "step": 5}
    assert [valid_option_value(opt, v) for v in [b"0", b"5", b"10"]] == [True] * 3
    assert [valid_option_value(opt, v) for v in [b"3", b"05", b"+5", b"11", b"-0"]] == [False] * 5
    assert fingerprint(b"") == "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"
    for bad in [b"", b"x" * 513, b"/x", b"\\x", b"C:x", b"x/", b".", b"x/..", b"a/../../x"]:
        assert not safe_archive_name(bad), bad
    for bad in [b"a//", b"a\\", b"a/./"]:
        assert not safe_archive_name(bad), bad
    for good in [b"a", b"a/b", b"a/./b", b"a/../b", b"a//b", b"a\\\\b", b"a/\\b", b"a//../b"]:
        assert safe_archive_name(good), good


def semver_texts(rng):
    listed = [b"1.2.3", b"1.2", b"1.2.3.4", b"1.2.3.", b"1..3", b"1.2.x", b"v1.2.3", b"v1.2", b"1.2.3+build",
              b"1.2.3-", b"9" * 20 + b".0.0", b"1.0.0-rc.1", b"1.0.0", b"1.0.0-alpha.10", b"1.0.0-alpha.9",
              b"1.10.0", b"1.9.0", b"1.0", b"", b"-", b"1.2.3-+build", b"1.2.3--", b"1.2.3-a-b",
              b"9223372036854775807.0.0", b"9223372036854775808.0.0", b"007.0.0", b"1.2.3-\xff", b"1.2.3-\x00",
              b"1.2.3\x00", b" 1.2.3", b"1.2.3 "]
    pieces = [b"0", b"1", b"00", b"9", b"10", b"007", b"9" * 18, b"9223372036854775807",
              b"9223372036854775808", b"9" * 20, b"", b"x", b"1a", b"+1", b"-1"]
    pres = [b"", b"rc.1", b"alpha.10", b"alpha.9", b"a", b"A", b"\xff", b"0", b"-", b"+build", b"1.2.3"]
    out = list(listed)
    for _ in range(600):
        n = rng.choice([1, 2, 3, 3, 3, 3, 4])
        core = b".".join(rng.choice(pieces) for _ in range(n))
        if rng.random() < 0.1:
            core += b"."
        if rng.random() < 0.05:
            core = b"v" + core
        r = rng.random()
        if r < 0.4:
            core += b"-" + rng.choice(pres)
        elif r < 0.5:
            core += b"+build"
        out.append(core)
    return out


def int_texts(rng):
    out = [b"-5", b"0", b"42", b"+5", b"05", b"-0", b" 5", b"5 ", b"", b"-", b"+", b"--1", b"1_000", b"0x10",
           b"1e3", b"9223372036854775807", b"9223372036854775808", b"-9223372036854775808",
           b"-9223372036854775809", b"99999999999999999999", b"5\x00", b"\x005", b"\xd9\xa3", b"00", b"-05",
           b"\t7", b"7\n"]
    for _ in range(400):
        v = rng.choice([rng.randint(-1000, 1000), rng.randint(INT64_MIN, INT64_MAX), INT64_MAX - rng.randint(0, 3),
                        INT64_MIN + rng.randint(0, 3), INT64_MAX + rng.randint(1, 3), INT64_MIN - rng.randint(1, 3)])
        s = str(v).encode()
        r = rng.random()
        if r < 0.1:
            s = b"+" + s
        elif r < 0.2:
            s = s.replace(b"-", b"-0") if s.startswith(b"-") else b"0" + s
        elif r < 0.25:
            s = b" " + s
        out.append(s)
    return out


def hex_texts(rng):
    out = [b"aB 0c_D1", b"aB0cD1", b"abc", b"", b"0g", b"g0", b"__", b" \t\n\v\f\r", b"0 0", b"0x00", b"-1",
           b"ff\x00", b"\xffff"]
    alphabet = b"0123456789abcdefABCDEF_ \t\n\v\f\rgG-x\xa0"
    for _ in range(500):
        out.append(bytes(rng.choice(alphabet) for _ in range(rng.randint(0, 12))))
    return out


def option_cases(rng):
    cases = []
    bases = [
        {"type": "integer", "min": 0, "max": 10, "step": 5},
        {"type": "integer", "min": INT64_MIN, "max": INT64_MAX, "step": 1},
        {"type": "integer", "min": INT64_MIN, "max": INT64_MAX, "step": INT64_MAX},
        {"type": "integer", "min": -7, "max": 7, "step": 0},
        {"type": "integer", "min": -7, "max": 7, "step": -1},
        {"type": "integer", "min": 5, "max": 1, "step": 1},
        {"type": "integer", "min": -100, "max": 100, "step": 3},
        {"type": "boolean", "min": 0, "max": 0, "step": 1},
        {"type": "choice", "min": 0, "max": 0, "step": 1, "choices": ["6c6f77", "68696768", ""]},
        {"type": "choice", "min": 0, "max": 0, "step": 1, "choices": []},
    ]
    values = [b"0", b"5", b"10", b"3", b"05", b"+5", b"11", b"-0", b"true", b"false", b"True", b"", b"low", b"high",
              b"LOW", b"-7", b"7", b"-100", b"-97", b"98", b"99", b"9223372036854775807", b"-9223372036854775808",
              b"-1", b"1", b"9223372036854775806"]
    for opt in bases:
        for v in values:
            cases.append((opt, v))
    for _ in range(300):
        lo = rng.choice([rng.randint(-50, 50), INT64_MIN, INT64_MIN + 1, rng.randint(INT64_MIN, INT64_MAX)])
        hi = rng.choice([rng.randint(-50, 50), INT64_MAX, INT64_MAX - 1, rng.randint(INT64_MIN, INT64_MAX)])
        step = rng.choice([1, 2, 3, 7, 0, -2, INT64_MAX, rng.randint(1, 2 ** 62)])
        opt = {"type": "integer", "min": lo, "max": hi, "step": step}
        v = rng.choice([lo, hi, lo + step, hi - 1, rng.randint(-60, 60), rng.randint(INT64_MIN, INT64_MAX)])
        v = max(INT64_MIN, min(INT64_MAX, v))
        cases.append((opt, str(v).encode()))
    return cases


def name_texts(rng):
    out = [b"", b"x" * 513, b"x" * 512, b"/x", b"\\x", b"C:x", b"c:", b"x/", b".", b"x/..", b"a/../../x", b"a", b"a/b",
           b"a/./b", b"a/../b", b"a/../..\x00x", b"a\x00", b"\x00", b"..", b"...", b"a//b", b"./a", b"a/.", b"a\\b",
           b"a\\..\\..\\b", b"1:x", b"ab:c", b"a:b", b"\xc3\xa9:x", b"a/b/../../c", b"a/b/../../../c", b"../a", b"x\\",
           b"a/./", b"a/b/.."]
    pieces = [b"a", b"b", b".", b"..", b"...", b"C:", b":", b"\x00", b"\xff"]
    seps = [b"/", b"\\", b"//", b""]
    for _ in range(800):
        n = rng.randint(1, 6)
        s = b""
        for i in range(n):
            s += rng.choice(pieces)
            if i + 1 < n or rng.random() < 0.1:
                s += rng.choice(seps)
        if rng.random() < 0.05:
            s = rng.choice([b"/", b"\\"]) + s
        out.append(s)
    out.append(b"a/" * 255 + b"bb")  # 512 bytes
    out.append(b"a/" * 256 + b"b")  # 513 bytes
    return out


def main():
    self_check()
    rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
    h = bytes.hex
    semver = [{"text": h(t), "valid": v[0], "major": v[1], "minor": v[2], "patch": v[3], "pre": h(v[4])}
              for t in semver_texts(rng) for v in [parse_semver(t)]]
    pool = semver_texts(rng)[:80] + [b"1.0.0-\xff", b"1.0.0-a", b"1.0\xff", b"1.0a"]
    compare = [{"a": h(a), "b": h(b), "order": compare_semver(a, b)} for a in pool for b in pool]
    ints = [{"text": h(t), "ok": canonical_int64(t), "value": int(t) if canonical_int64(t) else 0}
            for t in int_texts(rng)]
    hexes = []
    for t in hex_texts(rng):
        b = parse_hex(t)
        hexes.append({"text": h(t), "ok": b is not None, "bytes": h(b) if b is not None else ""})
    options = [{"option": opt, "value": h(v), "ok": valid_option_value(opt, v)} for opt, v in option_cases(rng)]
    names = [{"text": h(t), "ok": safe_archive_name(t)} for t in name_texts(rng)]
    prints = [{"text": h(t), "sha256": fingerprint(t)}
              for t in [b"", b"abc", b"\x00", bytes(range(256)), b"x" * 1000]
              + [rng.randbytes(rng.randint(0, 200)) for _ in range(30)]]
    json.dump({"semver": semver, "compare": compare, "canonical_int64": ints, "hex": hexes,
               "option_value": options, "safe_archive_name": names, "fingerprint": prints}, sys.stdout)


if __name__ == "__main__":
    main()
