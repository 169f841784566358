#!/usr/bin/env python3
"""Every numbered message the sources can report has its text in the shipped message table.

Usage: check-msg-ids.py TABLE FOLDER...

The ids are collected from the C and C++ sources below the folders:
  - every literal of a warning, error or notification id (0x40000000, 0x80000000 or 0xC0000000
    plus a number from 1 to 9999), also written as the class base plus a decimal number;
  - every constant declared as a TMsgID (or as an unsigned kMsg... constant), information ids
    (plain numbers) included;
  - every plain number handed to a Report... or NotifyChange... call as its id (first argument,
    or the second after an exception or a connection).
Exits 1, listing each id with the place it was found, when the table lacks one.
"""
import os
import re
import sys
import xml.etree.ElementTree as tree

CLASS_BASE = {"I": 0, "W": 0x40000000, "E": 0x80000000, "N": 0xC0000000}
NUMBER = r"(?:0x[0-9A-Fa-f]+|\d+)[uU]?"
ID_VALUE = r"(?:0x[48Cc]0000000\s*\+\s*\d+|" + NUMBER + ")"
HEX_ID = re.compile(r"\b0x([48Cc]0000[0-9A-Fa-f]{3})[uU]?\b")
BASE_PLUS = re.compile(r"\b0x([48Cc]0000000)[uU]?\s*\+\s*(\d+)\b")
TYPED = re.compile(r"\bTMsgID\s+(?:const\s+)?\w+\s*(?:=|\{)\s*(" + ID_VALUE + ")")
NAMED = re.compile(r"\bconstexpr\s+(?:unsigned\s+int|unsigned|uint32_t)\s+kMsg\w*\s*=\s*(" +
                   ID_VALUE + ")")
CALL = re.compile(r"\b(?:Report\w*|NotifyChange\w*)\s*\(\s*(?:[\w:.>-]+\s*,\s*)?(" + NUMBER +
                  r")\s*[,)]")


def value(text):
    text = text.rstrip("uU")
    plus = BASE_PLUS.match(text)
    if plus:
        return int(plus.group(1), 16) + int(plus.group(2))
    return int(text, 0)


def is_message_id(number):
    return 1 <= (number & 0x3FFFFFFF) <= 9999


def table_ids(path):
    ids = set()
    for message in tree.parse(path).getroot().iter("Message"):
        text = message.get("ID", "")
        if len(text) == 5 and text[0] in CLASS_BASE and text[1:].isdigit():
            ids.add(CLASS_BASE[text[0]] + int(text[1:]))
    return ids


def strip_comments(line, in_block):
    """The line without its comments; and whether a block comment is still open after it."""
    out = ""
    i = 0
    while i < len(line):
        if in_block:
            end = line.find("*/", i)
            if end < 0:
                return out, True
            i = end + 2
            in_block = False
        elif line.startswith("//", i):
            break
        elif line.startswith("/*", i):
            in_block = True
            i += 2
        else:
            out += line[i]
            i += 1
    return out, in_block


def source_ids(folders):
    found = {}
    for folder in folders:
        for top, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".c", ".mm")):
                    continue
                path = os.path.join(top, name)
                in_block = False
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        code, in_block = strip_comments(line, in_block)
                        ids = [int(m.group(1), 16) for m in HEX_ID.finditer(code)]
                        ids += [value(m.group(0)) for m in BASE_PLUS.finditer(code)]
                        ids += [value(m.group(1)) for m in TYPED.finditer(code)]
                        ids += [value(m.group(1)) for m in NAMED.finditer(code)]
                        ids += [value(m.group(1)) for m in CALL.finditer(code)]
                        for i in ids:
                            if is_message_id(i):
                                found.setdefault(i, "%s:%d" % (path, number))
    return found


def id_text(number):
    letter = {0: "I", 0x40000000: "W", 0x80000000: "E", 0xC0000000: "N"}[number & 0xC0000000]
    return "%s%04d" % (letter, number & 0x3FFFFFFF)


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    have = table_ids(argv[1])
    found = source_ids(argv[2:])
    missing = sorted(i for i in found if i not in have)
    for i in missing:
        sys.stderr.write("%s (0x%08x) has no text in %s; reported at %s\n" %
                         (id_text(i), i, argv[1], found[i]))
    print("%d message ids reported, %d without a text" % (len(found), len(missing)))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
