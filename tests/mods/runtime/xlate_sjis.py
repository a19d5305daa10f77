#!/usr/bin/env python3
# Reference for the dispatch tests: the game-side strings in Shift-JIS made by Python's
# shift_jis codec, and the full-width forms of the ASCII digits and letters as that codec
# encodes them, as JSON of hexadecimal texts.
import json
import string

TEXTS = {
    "hello": "こんにちは",
    "item": "アイテム",
    "save": "セーブしますか",
    "load": "ロードしますか",
    "kana": "カタカナのテキスト",
    "two": "AB",
    "three": "ABC",
    "at511": "あ" * 255 + "A",
    "at512": "あ" * 256,
    "at511b": "あ" * 255 + "AB",
    "ctrl03": "テスト\x03です",
    "ctrl10": "テスト\x10です",
    "ctrl0a": "テスト\nです",
    "break": "メッセージ",
}
out = {
    "src": {k: v.encode("shift_jis").hex() for k, v in TEXTS.items()},
    "fw": {c: chr(ord(c) + 0xFEE0).encode("shift_jis").hex()
           for c in string.digits + string.ascii_letters},
}
print(json.dumps(out))
