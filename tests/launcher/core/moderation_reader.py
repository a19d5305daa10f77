#!/usr/bin/env python3
"""An independent reader of moderation.ini: Python's configparser with "=" as the only
delimiter, "#" and ";" comment lines, keys as written, printed as JSON section -> id -> label.
usage: moderation_reader.py FILE
"""
import configparser
import json
import sys

parser = configparser.ConfigParser(delimiters=("=",), comment_prefixes=("#", ";"), interpolation=None)
parser.optionxform = str
with open(sys.argv[1], encoding="utf-8") as f:
    parser.read_file(f)
print(json.dumps({name: dict(parser[name]) for name in parser.sections()}))
