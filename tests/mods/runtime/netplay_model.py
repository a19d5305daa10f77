#!/usr/bin/env python3
"""Reference identities of the title netplay profile, from an independent hand.

  netplay_model.py session ID VERSION MASK ASPECT   the session id a profile gives ID
  netplay_model.py content JSON                     the content identity of a profile record
  netplay_model.py settings PACKAGE VERSION FEATURE OPTION=VALUE...
                                                    the settings fingerprint
"""
import hashlib
import json
import sys


def fnv1a32(data):
    h = 0x811C9DC5
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def session(sid, version, mask, aspect):
    h = fnv1a32(version.encode())
    if mask == 0:
        return sid ^ h
    return sid ^ (((h ^ aspect) * 16777619) & 0xFFFFFFFF)


def text(value):
    return (value or "").encode() + b"\0"


def content(p):
    aspect = 0 if p["aspect_mask"] == 0 else p["aspect"]
    data = b"psx-trusted-netplay-profile-v1\0"
    data += text(p["identity"].lower())
    data += text(p["id"]) + text(p["version"])
    data += bytes([p["aspect_mask"] & 0xFF, aspect]
                  + [1 if p[k] else 0 for k in ("rollback_supported", "savestates_supported", "fixed_boot",
                                                "requires_texture_banks")])
    data += text(p.get("renderer_plugin")) if aspect != 0 else b"\0"
    if p.get("options_package"):
        for k in ("options_package", "options_feature", "stored_identity", "renderer_plugin", "pinned_option",
                  "pinned_value"):
            data += text(p.get(k))
    return hashlib.sha256(data).hexdigest()


def settings(package, version, feature, pairs):
    lines = ["psx-trusted-settings-v1", package, version, feature]
    options = dict(p.split("=", 1) for p in pairs)
    lines += [k + "=" + options[k] for k in sorted(options, key=lambda k: k.encode())]
    return hashlib.sha256("".join(l + "\n" for l in lines).encode()).hexdigest()


def main():
    cmd = sys.argv[1]
    if cmd == "session":
        print(session(int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), int(sys.argv[5])))
    elif cmd == "content":
        print(content(json.loads(sys.argv[2])))
    elif cmd == "settings":
        print(settings(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]))


if __name__ == "__main__":
    main()
