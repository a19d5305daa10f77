#!/usr/bin/env python3
"""Package archives for the installer tests, made by independent hands.

  archives.py build DIR     writes DIR/NAME.corvmod for every case below and DIR/cases.json:
                            [{"file", "expect" ("ok" or the exact refusal), "crc" (zlib's
                            CRC-32 of the archive), "unzip" (whether unzip -o -d gives the tree
                            the install must equal), "files" ({path: expected hex content})}]
  archives.py tree DIR...   prints a JSON list of listings, one per DIR: {relative path:
                            SHA-256 of a file, of a symbolic link's text, or "<dir>"}
  archives.py big DIR MB    writes DIR/big.corvmod: a manifest and MB MiB in 8 deflated files

Archives come from Python's zipfile, from Info-ZIP zip (Debian's zip), and from either with
bytes patched where a case needs a lie the tools would not write.
"""
import hashlib
import io
import json
import os
import random
import struct
import subprocess
import sys
import tempfile
import tomllib
import warnings
import zipfile
import zlib

warnings.filterwarnings('ignore', 'Duplicate name')  # the duplicates case means it


def manifest(pkg_id='alpha', version='1.0.0', extra='', target=''):
    text = ('format_version = 10\nid = "%s"\nversion = "%s"\nname = "Package %s"\n%s\n'
            '[[target]]\ngame_id = "SLUS-00001"\n%s' % (pkg_id, version, pkg_id, extra, target))
    tomllib.loads(text)
    return text.encode()


RNG = random.Random(1951)
TEXT = b''.join(b'line %d of the package text, with some repetition\n' % i for i in range(400))
RANDOM = bytes(RNG.getrandbits(8) for _ in range(50000))
# The package of the good archives: its overlay names one of its files, so the catalogue
# entry's file paths show where the install put the package.
OVERLAY = ('[[feature]]\nid = "f"\nname = "F"\n\n[[overlay]]\nfeature = "f"\ntarget = "disc_raw"\noffset = 0\n'
           'file = "data/random.bin"\nsha256 = "%s"\n' % hashlib.sha256(RANDOM).hexdigest())
DISC = 'disc_sha256 = "%s"\n' % hashlib.sha256(b'the disc').hexdigest()
FILES = [('manifest.toml', manifest(extra=OVERLAY, target=DISC)), ('data/text.txt', TEXT), ('data/random.bin', RANDOM),
         ('empty.txt', b''), ('deep/a/b/c.txt', b'deep')]


class Unseekable(io.RawIOBase):
    """A write-only stream without tell or seek: zipfile then writes data descriptors."""

    def __init__(self):
        self.parts = []

    def writable(self):
        return True

    def write(self, b):
        self.parts.append(bytes(b))
        return len(b)

    def value(self):
        return b''.join(self.parts)


def zip_bytes(files, method=zipfile.ZIP_DEFLATED, level=None, comment=b''):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, 'w', compression=method, compresslevel=level) as z:
        for name, data in files:
            info = zipfile.ZipInfo(name)  # kept as given: no normalisation
            info.compress_type = method
            z.writestr(info, data, compress_type=method, compresslevel=level)
        z.comment = comment
    return buf.getvalue()


def end_record(data):
    at = data.rfind(b'PK\x05\x06')
    return at


def entry_offsets(data):
    end = end_record(data)
    count, dsize, doff = struct.unpack_from('<HII', data, end + 10)
    out, at = [], doff
    for _ in range(count):
        n, x, c = struct.unpack_from('<HHH', data, at + 28)
        out.append(at)
        at += 46 + n + x + c
    return out


def patch(data, at, fmt, value):
    b = bytearray(data)
    struct.pack_into(fmt, b, at, value)
    return bytes(b)


def patch_entry(data, index, field, fmt, value):
    return patch(data, entry_offsets(data)[index] + field, fmt, value)


def index_of(files, name):
    return [n for n, _ in files].index(name)


def info_zip(args, tree):
    """Runs Debian's zip in a folder holding tree ({path: bytes, or ('link', target)})."""
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, 'src')
        os.makedirs(src)
        for path, data in tree.items():
            full = os.path.join(src, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            if isinstance(data, tuple):
                os.symlink(data[1], full)
            else:
                with open(full, 'wb') as f:
                    f.write(data)
        out = os.path.join(d, 'out.zip')
        subprocess.run(['zip', '-q'] + args + [out, '.'], cwd=src, check=True)
        with open(out, 'rb') as f:
            return f.read()


def cases():
    text_at = index_of(FILES, 'data/text.txt')
    deflated = zip_bytes(FILES)
    stored = zip_bytes(FILES, zipfile.ZIP_STORED)
    out = [('stored', stored, 'ok', True, {}),
           ('comment_65535', zip_bytes(FILES, comment=b'c' * 65535), 'ok', True, {}),
           ('comment_too_far', zip_bytes(FILES, comment=b'c' * 65535) + b'x', 'ZIP end record is missing', False, {})]
    for level in range(10):
        out.append(('deflated_%d' % level, zip_bytes(FILES, level=level), 'ok', True, {}))
    pipe = Unseekable()
    with zipfile.ZipFile(pipe, 'w', compression=zipfile.ZIP_DEFLATED) as z:
        for name, data in FILES:
            z.writestr(name, data)
    assert zipfile.ZipFile(io.BytesIO(pipe.value())).infolist()[0].flag_bits & 8
    out.append(('data_descriptors', pipe.value(), 'ok', True, {}))
    out.append(('duplicates', zip_bytes(FILES + [('data/text.txt', b'the later one')]), 'ok', True,
                {'data/text.txt': b'the later one'.hex()}))
    many = [('manifest.toml', manifest())] + [('f/%d' % i, b'%d' % i) for i in range(4095)]
    out.append(('entries_4096', zip_bytes(many), 'ok', True, {'f/4094': b'4094'.hex()}))
    out.append(('entries_4097', zip_bytes(many + [('f/last', b'')]), 'ZIP central directory is invalid', False, {}))
    out.append(('backslash', zip_bytes(FILES + [('a\\b', b'backslashed')]), 'ok', False, {'a/b': b'backslashed'.hex()}))
    out.append(('folder_entry', zip_bytes(FILES + [('made/', b'')]), 'ok', True, {}))
    for i, name in enumerate(['../x', '/x', 'C:x', 'a/../../x', '.', 'x/..', '', '/', 'sub\\..\\..\\x']):
        data = b'' if name.endswith('/') else b'x'
        out.append(('unsafe_%d' % i, zip_bytes(FILES + [(name, data)]), 'unsafe ZIP path: ' + name.replace('\\', '/'),
                    False, {}))
    out.append(('bzip2', zip_bytes(FILES, zipfile.ZIP_BZIP2), 'ZIP compression method is not supported', False, {}))
    out.append(('lzma', zip_bytes(FILES, zipfile.ZIP_LZMA), 'ZIP compression method is not supported', False, {}))
    tree = {name: data for name, data in FILES}
    out.append(('zip_recursive', info_zip(['-r'], tree), 'ok', True, {}))
    linked = dict(tree, link=('link', '../../outside'))
    out.append(('zip_symlink', info_zip(['-r', '-y'], linked), 'ok', True, {'link': b'../../outside'.hex()}))
    out.append(('zip_encrypted', info_zip(['-r', '-P', 'secret'], tree), 'encrypted ZIP entries are not supported',
                False, {}))
    # Lies patched in: a NUL in a name, sizes and checksums the data do not keep, records that
    # leave the file.
    nul = zip_bytes(FILES + [('aXb', b'x')])
    nul = nul.replace(b'aXb', b'a\x00b')
    out.append(('nul_name', nul, 'unsafe ZIP path: a\x00b', False, {}))
    for name, delta in (('size_above', 1), ('size_below', -1)):
        out.append((name, patch_entry(deflated, text_at, 24, '<I', len(TEXT) + delta),
                    'cannot inflate ZIP entry: data/text.txt', False, {}))
    out.append(('stored_sizes_differ', patch_entry(stored, text_at, 20, '<I', len(TEXT) - 1),
                'stored ZIP entry has inconsistent size', False, {}))
    end = end_record(deflated)
    out.append(('directory_count_beyond', patch(deflated, end + 10, '<H', len(FILES) + 1),
                'ZIP entry record is invalid', False, {}))
    out.append(('directory_beyond_file', patch(deflated, end + 12, '<I', len(deflated)),
                'ZIP central directory is invalid', False, {}))
    out.append(('local_header_outside', patch_entry(deflated, text_at, 42, '<I', len(deflated) - 10),
                'ZIP local entry is invalid', False, {}))
    out.append(('local_header_not_one', patch_entry(deflated, text_at, 42, '<I', 1), 'ZIP local entry is invalid',
                False, {}))
    out.append(('payload_outside', patch_entry(deflated, text_at, 20, '<I', len(deflated)),
                'ZIP entry payload is invalid', False, {}))
    out.append(('checksum', patch_entry(deflated, text_at, 16, '<I', zlib.crc32(TEXT) ^ 1),
                'ZIP entry checksum failed: data/text.txt', False, {}))
    # Declared sizes adding up to exactly 2^28 pass the size check (the stored entry then
    # fails its own); one byte more fails before anything is written.
    sizes = [('manifest.toml', manifest()), ('big', b'b')]
    limit = 1 << 28
    at_limit = patch_entry(zip_bytes(sizes, zipfile.ZIP_STORED), 1, 24, '<I', limit - len(manifest()))
    out.append(('sizes_at_limit', at_limit, 'stored ZIP entry has inconsistent size', False, {}))
    over = patch_entry(zip_bytes(sizes, zipfile.ZIP_STORED), 1, 24, '<I', limit - len(manifest()) + 1)
    out.append(('sizes_over_limit', over, 'expanded archive exceeds the size limit', False, {}))
    empty_end = b'PK\x05\x06' + bytes(18)
    out.append(('end_record_only', empty_end, 'archive root does not contain manifest.toml', False, {}))
    out.append(('too_short', empty_end[:21], 'not a ZIP archive', False, {}))
    out.append(('no_end_record', RANDOM[:1000], 'ZIP end record is missing', False, {}))
    for name, entry in (('sub_manifest', 'sub/manifest.toml'), ('dot_manifest', './manifest.toml')):
        out.append((name, zip_bytes([(entry, manifest())]), 'archive root does not contain manifest.toml', False, {}))
    out.append(('folder_manifest', zip_bytes([('manifest.toml/', b''), ('x', b'')]),
                'archive root does not contain manifest.toml', False, {}))
    out.append(('file_over_folder', zip_bytes(FILES + [('made/', b''), ('made', b'x')]),
                'cannot extract archive entry: made', False, {}))
    out.append(('folder_over_file', zip_bytes(FILES + [('made', b'x'), ('made/inner', b'y')]),
                'cannot create archive parent directory: Not a directory', False, {}))
    out.append(('bad_manifest', zip_bytes([('manifest.toml', manifest(version='1.0'))]),
                'manifest: invalid semantic version', False, {}))
    developer = manifest(extra='\n[[feature]]\nid = "dev"\nname = "Dev"\nchannel = "developer"\n')
    out.append(('developer_only', zip_bytes([('manifest.toml', developer)]),
                'this package contains only developer-channel features, which are not available in this build',
                False, {}))
    return out


def build(folder):
    os.makedirs(folder, exist_ok=True)
    listing = []
    for name, data, expect, unzip, files in cases():
        path = os.path.join(folder, name + '.corvmod')
        with open(path, 'wb') as f:
            f.write(data)
        listing.append({'file': path, 'name': name, 'expect': expect, 'crc': zlib.crc32(data), 'unzip': unzip,
                        'files': files})
    with open(os.path.join(folder, 'cases.json'), 'w') as f:
        json.dump(listing, f)


def listing(folder):
    out = {}
    for root, dirs, files in os.walk(folder):
        for name in dirs + files:
            full = os.path.join(root, name)
            rel = os.path.relpath(full, folder)
            if os.path.islink(full):
                out[rel] = hashlib.sha256(os.readlink(full).encode()).hexdigest()
            elif os.path.isdir(full):
                out[rel] = '<dir>'
            else:
                with open(full, 'rb') as f:
                    out[rel] = hashlib.sha256(f.read()).hexdigest()
    return out


def tree(folders):
    print(json.dumps([listing(f) for f in folders], sort_keys=True))


def big(folder, mib):
    """Incompressible bytes in 8 deflated parts: the archive is about as large as its content."""
    rng = random.Random(7)
    per = mib * (1 << 20) // 8
    path = os.path.join(folder, 'big.corvmod')
    with zipfile.ZipFile(path, 'w', compression=zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        z.writestr('manifest.toml', manifest('big'))
        for i in range(8):
            z.writestr('payload/part%d.bin' % i, rng.randbytes(per))
    print(path)


if __name__ == '__main__':
    if sys.argv[1] == 'build':
        build(sys.argv[2])
    elif sys.argv[1] == 'tree':
        tree(sys.argv[2:])
    else:
        big(sys.argv[2], int(sys.argv[3]))
