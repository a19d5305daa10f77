#!/usr/bin/env python3
"""The chat filter and report through account_driver against Python:

- random byte strings: a text is filtered only when Python's strict UTF-8 decoder accepts it,
  and a filtered text is valid UTF-8 with the same number of code points, masked with '*';
- the built-in list loads (one word at least) and masks one of its own words;
- reports parse with json.loads, members in their order: empty ids answer 0, a null reason
  is "other", a 700-byte note is cut to 500, at most 16 ids, each cut to 95 bytes.

    chat_filter.py ACCOUNT_DRIVER"""
import json
import os
import random
import subprocess
import sys
import tempfile

FAILS = []


def check(cond, what):
    if not cond:
        FAILS.append(what)
        print("FAIL:", what, flush=True)


def run_filter(driver, list_text, texts):
    with tempfile.NamedTemporaryFile("wb", suffix=".txt", delete=False) as f:
        f.write(list_text)
    try:
        out = subprocess.run([driver, "filter", f.name], input="".join(t.hex() + "\n" for t in texts),
                             capture_output=True, text=True, timeout=60).stdout.splitlines()
    finally:
        os.unlink(f.name)
    head = out[0].split()
    results = []
    for line in out[1:]:
        n, _, h = line.partition(" ")
        results.append((int(n), bytes.fromhex(h)))
    return int(head[1]), int(head[3]), results


def main():
    driver = sys.argv[1]
    words = ["ab", "~ba", "abc", "cab", "caab", "é", "~ж", "ab.c"]
    list_text = "".join(w + "\n" for w in words).encode()
    rng = random.Random(116)
    alphabet = [b"a", b"b", b"c", b"A", b"4", b".", b"-", b" ", b"\xc3\xa9", b"\xd0\xb6", b"\xd0\x96",
                b"\xe2\x82\xac", b"\xf0\x9f\x98\x80", b"\xc3", b"\x80", b"\xed\xa0\x80", b"\xf4\x90\x80\x80", b"\xff"]
    texts = []
    for _ in range(3000):
        if rng.random() < 0.3:
            texts.append(bytes(rng.getrandbits(8) or 1 for _ in range(rng.randrange(0, 24))))
        else:
            texts.append(b"".join(rng.choice(alphabet) for _ in range(rng.randrange(0, 20))))
    enabled, count, results = run_filter(driver, list_text, texts)
    check(enabled == 1 and count == len(words), "list loaded: %d %d" % (enabled, count))
    masked = 0
    for text, (n, out) in zip(texts, results):
        text = text.split(b"\0")[0]
        try:
            decoded = text.decode("utf-8", "strict")
        except UnicodeDecodeError:
            check(n == 0 and out == text, "invalid text changed: %r -> %r" % (text, out))
            continue
        if n == 0:
            check(out == text, "unmatched text changed: %r" % text)
            continue
        masked += 1
        try:
            result = out.decode("utf-8", "strict")
        except UnicodeDecodeError:
            check(False, "output not UTF-8: %r -> %r" % (text, out))
            continue
        check(len(result) == len(decoded), "code points kept: %r -> %r" % (text, out))
        check(all(a == b or b == "*" for a, b in zip(decoded, result)) and "*" in result,
              "only masks: %r -> %r" % (decoded, result))
    check(masked > 100, "enough masked texts: %d" % masked)
    print("random texts: %d, masked %d" % (len(texts), masked))

    # The built-in list: loaded, on, and masking its first word.
    builtin = open(os.path.join(os.path.dirname(__file__), "..", "..", "..", "netplay", "lib",
                                "sknt_chat_words.txt"), "rb").read()
    first = builtin.split(b"\n")[0]
    entries = [l for l in builtin.decode().split("\n") if l.strip("~ \r")]
    out = subprocess.run([driver, "filter", "-"], input=(b"x " + first.upper() + b"!").hex() + "\n",
                         capture_output=True, text=True, timeout=30).stdout.splitlines()
    check(out[0] == "enabled 1 words %d" % len(entries), "built-in list: " + out[0])
    check(out[1] == "1 " + (b"x " + b"*" * len(first.decode()) + b"!").hex(), "built-in word masked: " + out[1])

    reports = subprocess.run([driver, "report"], capture_output=True, text=True, timeout=30).stdout.splitlines()
    lengths = [int(r.split(" ", 1)[0]) for r in reports]
    check(lengths[0] == 0, "empty ids answer 0")
    order = ["op", "v", "reason", "note", "game", "game_version", "platform", "server", "lobby", "scope", "mids"]
    parsed = []
    for line in reports[1:]:
        n, _, text = line.partition(" ")
        check(int(n) == len(text.encode()), "length %s" % n)
        obj = json.loads(text)
        check(list(obj.keys()) == order, "member order %r" % list(obj.keys()))
        parsed.append(obj)
    a, b, c = parsed
    check(a["reason"] == "other" and a["note"] == "tab\there\nnew\x01" and a["mids"] == ["m1", 'm"2', "m\\3"], "a %r" % a)
    check(a["game"] == 'Game "X"' and a["scope"] == "" and a["lobby"] == "room\t1", "context %r" % a)
    check(b["reason"] == "other" and b["note"] == "n" * 500 and b["mids"] == ["m1"], "note cut")
    check(c["reason"] == "abuse" and len(c["mids"]) == 16 and c["mids"][1] == "i" * 95 and c["mids"][15] == "id15",
          "ids %r" % c["mids"])
    print("FAILED %d" % len(FAILS) if FAILS else "all chat checks passed")
    return 1 if FAILS else 0


if __name__ == "__main__":
    sys.exit(main())
