#!/usr/bin/env python3
"""Fails when one global symbol is defined in two objects of the runtime libraries, or when a
stand-in is not exactly its owner's header.

Static archives let the linker take whichever definition it meets first, so a stand-in
left beside the real implementation could silently win; this check makes that an error.
With --stubs it also holds every stand-in (runtime/stubs/NAME_stub.cpp) to its owner's
header: the file includes that one header, NAME.h, and nothing else, and defines exactly
the functions and variables the header declares, so the owner that lands later deletes
exactly one file and finds nothing of its own defined elsewhere.
usage: check_symbols.py NM [--stubs STUBS.a SOURCE_DIR] LIB.a [LIB.a ...]
"""
import os
import re
import subprocess
import sys

# Weak, common and unique (inline/template) definitions may repeat.
REPEATABLE = ("W", "V", "w", "v", "u", "C")
STUB_DIR = "runtime/stubs"
STUB_SUFFIX = "_stub.cpp"
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)
TOKEN = re.compile(r'"(?:\\.|[^"\\])*"|[A-Za-z_]\w*|::|\[\[|\]\]|\S')


def defined_symbols(nm, lib, demangle=False):
    """[(object, kind, name)] of the global definitions in lib."""
    args = [nm, "--defined-only", "-g", "-A"] + (["-C"] if demangle else []) + [lib]
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    found = []
    for line in out.splitlines():
        # "LIB.a:OBJECT.o:ADDRESS KIND NAME"; a demangled NAME may hold spaces.
        head, _, rest = line.partition(" ")
        kind, _, name = rest.partition(" ")
        loc = head.rsplit(":", 2)
        if len(loc) < 3 or not name:
            continue
        found.append((loc[1], kind, name))
    return found


def check_duplicates(nm, libs):
    where = {}
    for lib in libs:
        for obj, kind, name in defined_symbols(nm, lib):
            if kind not in REPEATABLE:
                where.setdefault(name, []).append(f"{lib}:{obj}")
    dups = {n: w for n, w in where.items() if len(w) > 1}
    for name, objs in sorted(dups.items()):
        print(f"duplicate definition of {name}: {', '.join(objs)}")
    return len(where), len(dups)


def strip_source(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r"^\s*#(?:[^\n]*\\\n)*[^\n]*", "", text, flags=re.M)
    return text


def skip_group(tokens, i, open_tok, close_tok):
    """Index just past the group that opens at tokens[i]."""
    depth = 0
    while i < len(tokens):
        if tokens[i] == open_tok:
            depth += 1
        elif tokens[i] == close_tok:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def statements(tokens):
    """(namespace prefix, tokens) of each declaration outside any class or function body; a
    body is kept as the single token '{}'."""
    stmts, stmt, spaces = [], [], []
    i = 0
    while i < len(tokens):
        t = tokens[i]
        if t == "namespace" and not stmt:
            j = i + 1
            name = []
            while j < len(tokens) and tokens[j] != "{":
                name.append(tokens[j])
                j += 1
            spaces.append("".join(name) + "::" if name else "")
            i = j + 1
        elif t == "}" and not stmt and spaces:
            spaces.pop()
            i += 1
        elif t == "{":
            i = skip_group(tokens, i, "{", "}")
            stmt.append("{}")
            # A function body ends its declaration; a class body waits for its ';'.
            if "(" in stmt and "=" not in stmt and stmt[0] not in ("struct", "class", "union", "enum"):
                stmts.append(("".join(spaces), stmt))
                stmt = []
        elif t == ";":
            if stmt:
                stmts.append(("".join(spaces), stmt))
            stmt = []
            i += 1
        else:
            stmt.append(t)
            i += 1
    return stmts


def declared_names(header_text):
    """Functions and variables a header declares at namespace level (qualified)."""
    names = set()
    for prefix, stmt in statements(TOKEN.findall(strip_source(header_text))):
        toks = []
        i = 0
        while i < len(stmt):  # drop attributes
            if stmt[i] == "[[":
                while i < len(stmt) and stmt[i] != "]]":
                    i += 1
                i += 1
            elif stmt[i] == "__attribute__":
                i = skip_group(stmt, i + 1, "(", ")")
            else:
                toks.append(stmt[i])
                i += 1
        if not toks or toks[0] in ("typedef", "using", "template", "static_assert", "struct", "class",
                                   "union", "enum", "friend"):
            continue
        is_extern = toks[0] == "extern"
        if is_extern and len(toks) > 1 and toks[1].startswith('"'):
            continue
        # One declarator per top-level comma.
        decls, cur, depth = [], [], 0
        for t in toks:
            if t in "([":
                depth += 1
            elif t in ")]":
                depth -= 1
            if t == "," and depth == 0:
                decls.append(cur)
                cur = []
            else:
                cur.append(t)
        decls.append(cur)
        for d in decls:
            if "(" in d:
                k = d.index("(")
                if d[k + 1:k + 2] == ["*"] and k + 2 < len(d) and is_extern:
                    names.add(prefix + d[k + 2])  # extern void (*hook)(...);
                elif k > 0 and re.match(r"[A-Za-z_]\w*$", d[k - 1]) and d[k - 1] != "operator":
                    names.add(prefix + d[k - 1])  # a function
            elif is_extern:
                plain, depth = [], 0
                for t in d[: d.index("=")] if "=" in d else d:
                    depth += (t == "[") - (t == "]")
                    if depth == 0 and t != "]":
                        plain.append(t)
                idents = [t for t in plain if re.match(r"[A-Za-z_]\w*$", t)]
                if idents:
                    names.add(prefix + idents[-1])
    return names


def symbol_name(demangled):
    """The qualified name of a demangled symbol, without its parameter list or the ABI tag
    a function returning a standard string or list carries ("f[abi:cxx11]")."""
    return re.sub(r"\[abi:\w+\]", "", demangled.split("(", 1)[0]).strip()


def check_stubs(nm, stub_lib, source_dir):
    errors = []
    stub_dir = os.path.join(source_dir, STUB_DIR)
    sources = sorted(n for n in os.listdir(stub_dir) if n.endswith((".cpp", ".c")))
    for name in sources:
        if not name.endswith(STUB_SUFFIX):
            errors.append(f"{STUB_DIR}/{name}: a stand-in is named after its owner's header, NAME{STUB_SUFFIX}")
    defined = {}
    for obj, kind, sym in defined_symbols(nm, stub_lib, demangle=True):
        if kind not in REPEATABLE:
            defined.setdefault(obj, set()).add(symbol_name(sym))
    for name in sources:
        if not name.endswith(STUB_SUFFIX):
            continue
        rel = f"{STUB_DIR}/{name}"
        owner = name[: -len(STUB_SUFFIX)] + ".h"
        with open(os.path.join(stub_dir, name), encoding="utf-8") as f:
            includes = INCLUDE.findall(f.read())
        headers = [path for _, path in includes]
        if len(includes) != 1 or includes[0][0] != '"' or os.path.basename(headers[0]) != owner:
            errors.append(f"{rel}: includes {', '.join(headers) or 'nothing'}; a stand-in includes exactly "
                          f"its owner's header, {owner}, and nothing else")
            continue
        header = headers[0]
        try:
            with open(os.path.join(source_dir, header), encoding="utf-8") as f:
                declared = declared_names(f.read())
        except OSError:
            errors.append(f"{rel}: its owner's header {header} does not exist")
            continue
        mine = defined.get(name + ".o", set())
        for sym in sorted(mine - declared):
            errors.append(f"{rel} defines {sym}, which its owner's header {header} does not declare")
        for sym in sorted(declared - mine):
            errors.append(f"{header} declares {sym}, which its stand-in {rel} does not define")
    for e in errors:
        print(e)
    return len(sources), len(errors)


def main():
    argv = sys.argv[1:]
    nm = argv.pop(0)
    stubs = None
    if argv[:1] == ["--stubs"]:
        stubs = (argv[1], argv[2])
        argv = argv[3:]
    count, dups = check_duplicates(nm, argv)
    stub_count, stub_errors = check_stubs(nm, *stubs) if stubs else (0, 0)
    if dups or stub_errors:
        return 1
    print(f"{count} symbols, no duplicates" +
          (f"; {stub_count} stand-ins, each exactly its owner's header" if stubs else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
