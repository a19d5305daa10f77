#!/usr/bin/env python3
"""Writes the game.toml of the guest program mod_hooks with the functions and instructions
its translation is made with hooks at: the entries of hook_add, hook_triple and hook_helper,
and hook_site's first instruction and its delay slot, at the addresses
mipsel-linux-gnu-nm names.
usage: mod_hooks_toml.py NM MOD_HOOKS.ELF OUT.toml"""
import re
import subprocess
import sys


def main():
    nm, elf, out = sys.argv[1:4]
    listing = subprocess.run([nm, elf], check=True, capture_output=True, text=True).stdout
    at = {m.group(2): int(m.group(1), 16) & 0xFFFFFFFF
          for m in re.finditer(r"^([0-9a-f]+) T (\w+)$", listing, re.M)}
    entries = ", ".join('"0x%08X"' % at[n] for n in ("hook_add", "hook_triple", "hook_helper"))
    sites = ", ".join('"0x%08X"' % (at["hook_site"] + d) for d in (0, 4))
    with open(out, "w") as f:
        f.write('[game]\nname = "mod_hooks"\nexe = "mod_hooks.exe"\nload_address = "0x80010000"\n'
                'text_size = "0x10000"\n[recompiler]\nseeds = "seeds.txt"\n'
                "mod_function_entry_funcs = [%s]\nmod_instruction_sites = [%s]\n" % (entries, sites))


if __name__ == "__main__":
    main()
