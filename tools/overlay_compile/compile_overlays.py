#!/usr/bin/env python3
# The overlay autocompile child: reads the capture store (the latest file and every capture
# in its store folder "<captures>.d"), and builds one native module per distinct captured
# window with the toolchain's overlay module maker, entered at the window's dispatch entries.
# For every module made it prints "PSX_SHARD_PUBLISHED <path>", then one
# "PSX_SHARD_RESULT ok=N failed=N skipped=N" line. The translation is C++, so the tcc tier
# reports every overlay as failed.
import argparse
import base64
import glob
import json
import os
import subprocess
import sys
import tempfile
import zlib

MAKER_TIMEOUT_S = 900


def windows(paths):
    seen = set()
    for path in paths:
        try:
            with open(path, "rb") as f:
                entries = json.load(f)
        except (OSError, ValueError) as e:
            print(f"compile_overlays: skipping {path}: {e}", flush=True)
            continue
        for e in entries if isinstance(entries, list) else []:
            try:
                base = int(e["load_addr"], 16)
                data = base64.b64decode(e["bytes_b64"], validate=True)
                guard = int(e.get("guard_bytes", 0))
                image = data[:len(data) - guard] if guard else data
                pcs = sorted({int(p, 16) for p in e.get("dispatch_entry_pcs", [])})
            except (KeyError, TypeError, ValueError) as err:
                print(f"compile_overlays: bad entry in {path}: {err}", flush=True)
                continue
            key = (base, zlib.crc32(image))
            if key in seen:
                continue
            seen.add(key)
            yield base, image, [p for p in pcs if base <= p < base + len(image)]


def main():
    p = argparse.ArgumentParser(description="Builds native overlay modules from the capture store.")
    p.add_argument("--captures", required=True)
    p.add_argument("--game-toml")
    p.add_argument("--recompiler")
    p.add_argument("--runtime-include")
    p.add_argument("--project-root", required=True)
    p.add_argument("--out-dir", required=True)
    p.add_argument("--cps", action="store_true")
    p.add_argument("--compiler", choices=["gcc", "tcc"], required=True)
    p.add_argument("--gcc")
    p.add_argument("--tcc")
    args = p.parse_args()
    paths = [args.captures] + sorted(glob.glob(os.path.join(glob.escape(args.captures + ".d"), "*.json")))
    ok = failed = skipped = 0
    out_dir = os.path.join(args.out_dir, "autocompile")
    maker = os.path.join(args.project_root, "overlay_module_build.py")
    compiler_file = os.path.join(args.project_root, "compiler.txt")
    with tempfile.TemporaryDirectory(prefix="compile_overlays_") as work:
        if args.gcc:
            compiler_file = os.path.join(work, "compiler.txt")
            with open(compiler_file, "w") as f:
                f.write(args.gcc + "\n")
        for base, image, entries in windows(paths):
            if not entries:
                skipped += 1
                continue
            if args.compiler == "tcc":
                failed += 1
                continue
            region = base & 0x1FFFFFFF
            name = f"{region:08X}_{zlib.crc32(image):08X}"
            so = os.path.join(out_dir, name + ".so")
            if os.path.exists(so):
                skipped += 1
                continue
            img = os.path.join(work, name + ".bin")
            with open(img, "wb") as f:
                f.write(image)
            argv = [sys.executable, maker, "--image", img, "--base", hex(base), "--name", name, "--out-dir", out_dir,
                    "--toolchain", args.project_root, "--compiler-file", compiler_file]
            for e in entries:
                argv += ["--entry", hex(e)]
            try:
                r = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, timeout=MAKER_TIMEOUT_S)
                good = r.returncode == 0 and os.path.exists(so)
            except (OSError, subprocess.TimeoutExpired) as e:
                print(f"compile_overlays: {name}: {e}", flush=True)
                good = False
            if good:
                ok += 1
                print(f"PSX_SHARD_PUBLISHED {so}", flush=True)
            else:
                failed += 1
    print(f"PSX_SHARD_RESULT ok={ok} failed={failed} skipped={skipped}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
