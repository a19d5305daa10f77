#!/usr/bin/env python3
"""An independent reader of the two input files: input.ini and keybinds.ini as Python's
configparser reads them, printed as one JSON object {"input": {...}, "keybinds": {...}} of
section -> key -> value (keys lower-cased as configparser does).
usage: input_files_reader.py INPUT_INI KEYBINDS_INI
"""
import configparser
import json
import sys


def read(path):
    parser = configparser.ConfigParser(comment_prefixes=("#", ";"), interpolation=None)
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    return {name: dict(parser[name]) for name in parser.sections()}


print(json.dumps({"input": read(sys.argv[1]), "keybinds": read(sys.argv[2])}))
