#!/usr/bin/env python3
"""Translates a guest program with recomp's wrong-write test switch at SYMBOL+OFFSET.

usage: recomp_wrong_write.py NM RECOMP ELF SYMBOL OFFSET NAMESPACE OUT.cpp
The symbol's address comes from the ELF's symbol table (NM's output)."""
import subprocess
import sys


def main():
    nm, recomp, elf, symbol, offset, namespace, out = sys.argv[1:8]
    listing = subprocess.run([nm, elf], check=True, capture_output=True, text=True).stdout
    for line in listing.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[2] == symbol:
            addr = (int(parts[0], 16) + int(offset, 0)) & 0xFFFFFFFF  # nm may sign-extend
            break
    else:
        sys.exit(f"{elf}: no symbol {symbol}")
    subprocess.run([recomp, "--namespace", namespace, "--test-wrong-write", f"0x{addr:08X}", "-o", out, elf],
                   check=True)


if __name__ == "__main__":
    main()
