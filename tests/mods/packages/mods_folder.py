#!/usr/bin/env python3
"""What the mods-folder tests need from an independent hand.

  mods_folder.py manifests SPEC.json  writes each {"path": P, "manifest": {...}} of the
                                       list in SPEC as P/manifest.toml (a small TOML writer of
                                       our own: strings, integers, booleans, arrays of strings,
                                       arrays of tables, sub-tables), checked back by tomllib
  mods_folder.py parse FILE...         prints a JSON list: each file's tomllib document, or
                                       {"tomllib_error": text}
"""
import json
import os
import sys
import tomllib


def quote(s):
    out = ['"']
    for ch in s:
        o = ord(ch)
        if ch == '"':
            out.append('\\"')
        elif ch == '\\':
            out.append('\\\\')
        elif o < 0x20 or o == 0x7F:
            out.append('\\u%04X' % o)
        else:
            out.append(ch)
    out.append('"')
    return ''.join(out)


def key(k):
    if k and all(c.isascii() and (c.isalnum() or c in '-_') for c in k):
        return k
    return quote(k)


def scalar(v):
    if isinstance(v, bool):
        return 'true' if v else 'false'
    if isinstance(v, int):
        return str(v)
    if isinstance(v, str):
        return quote(v)
    if isinstance(v, list):
        return '[' + ', '.join(scalar(x) for x in v) + ']'
    if isinstance(v, dict):
        return '{ ' + ', '.join(key(k) + ' = ' + scalar(x) for k, x in v.items()) + ' }'
    raise ValueError(repr(v))


def is_table_array(v):
    return isinstance(v, list) and v and all(isinstance(x, dict) for x in v)


def write_table(lines, prefix, table):
    plain = [(k, v) for k, v in table.items() if not isinstance(v, dict) and not is_table_array(v)]
    for k, v in plain:
        lines.append(key(k) + ' = ' + scalar(v))
    for k, v in table.items():
        name = (prefix + '.' if prefix else '') + key(k)
        if isinstance(v, dict):
            lines.append('')
            lines.append('[' + name + ']')
            write_table(lines, name, v)
        elif is_table_array(v):
            for entry in v:
                lines.append('')
                lines.append('[[' + name + ']]')
                write_table(lines, name, entry)


def manifests(spec_path):
    with open(spec_path) as f:
        spec = json.load(f)
    for item in spec:
        lines = []
        write_table(lines, '', item['manifest'])
        text = '\n'.join(lines) + '\n'
        if tomllib.loads(text) != item['manifest']:
            sys.exit('writer fault for ' + item['path'])
        os.makedirs(item['path'], exist_ok=True)
        with open(os.path.join(item['path'], 'manifest.toml'), 'w') as f:
            f.write(text)


def parse(paths):
    out = []
    for p in paths:
        try:
            with open(p, 'rb') as f:
                out.append(tomllib.load(f))
        except Exception as e:  # noqa: BLE001 - the test reports whatever tomllib says
            out.append({'tomllib_error': str(e)})
    print(json.dumps(out))


if __name__ == '__main__':
    if sys.argv[1] == 'manifests':
        manifests(sys.argv[2])
    else:
        parse(sys.argv[2:])
