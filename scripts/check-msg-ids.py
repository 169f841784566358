#!/usr/bin/env python3
"""Every numbered message the sources can report has its text in the shipped message table.

Usage: check-msg-ids.py TABLE FOLDER...

The ids are collected from the C and C++ sources below the folders:
  - every literal of a warning, error or notification id (0x40000000, 0x80000000 or 0xC0000000
    plus a number from 1 to 9999), also written as the class base plus a decimal number;
  - every constant declared as a TMsgID, and every integer constant named MSG_... or kMsg...
    (constexpr or const, of any integer type), information ids (plain numbers) included;
  - every plain number handed to a Report... or NotifyChange... call as its id (first argument,
    or the second after an exception or a connection);
  - every id of a computed range handed to such a call as BASE + (CODE - FIRST): BASE a message
    constant, FIRST a code constant that opens a run of codes, which ends at FIRST's sibling
    ..._LAST or at its last numbered sibling (..._1, ..._2, ...). A constant is looked up in the
    file, then in the headers it includes, then anywhere when one value is declared;
  - every plain number at a TMsgID member's place in the braced initializer of a struct
    declared in the same file (or in a header it includes).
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
INTEGER_TYPE = (r"(?:(?:unsigned|signed)\s+(?:long\s+long|long|int|short)(?:\s+int)?|unsigned|"
                r"long|int|u?int32_t|std::u?int32_t|auto)")
NAMED = re.compile(r"\b(?:constexpr|const)\s+(?:static\s+)?" + INTEGER_TYPE +
                   r"\s+(?:const\s+)?((?:MSG_|kMsg)\w*)\s*(?:=|\{)\s*(" + ID_VALUE + ")")
CALL = re.compile(r"\b(?:Report\w*|NotifyChange\w*)\s*\(\s*(?:[\w:.>-]+\s*,\s*)?(" + NUMBER +
                  r")\s*[,)]")
# A named integer: an enumerator or a constant ("NAME = 12," or "NAME = 0x1f;").
CONSTANT = re.compile(r"\b([A-Za-z_]\w*)\s*(?:=|\{)\s*(" + ID_VALUE + r")\s*[,;}]")
# An id computed as BASE + (CODE - FIRST) inside a report call.
COMPUTED = re.compile(r"\b(?:Report\w*|NotifyChange\w*)\s*\((?:[^;]*?,\s*)?\s*(\w+)\s*\+\s*\("
                      r"[^()]*?(?:\([^()]*\)[^()]*?)*-\s*(\w+)\s*\)")
STRUCT = re.compile(r"\bstruct\s+(\w+)\s*\{([^{}]*)\}\s*;")
INITIALISED = re.compile(r"\b(\w+)\s+\w+\s*(?:\[\s*\w*\s*\])?\s*=\s*\{")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def value(text):
    text = text.rstrip("uU")
    plus = BASE_PLUS.match(text)
    if plus:
        return int(plus.group(1), 16) + int(plus.group(2))
    if re.match(r"0\d+$", text):
        return int(text, 8)  # C's octal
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


def source_files(folders):
    for folder in folders:
        for top, _, files in os.walk(folder):
            for name in sorted(files):
                if name.endswith((".cpp", ".h", ".c", ".mm")):
                    yield os.path.join(top, name)


def read_code(path):
    """The lines of a source without their comments."""
    lines = []
    in_block = False
    with open(path, encoding="utf-8", errors="replace") as source:
        for line in source:
            code, in_block = strip_comments(line, in_block)
            lines.append(code)
    return lines


class Constants:
    """The named integers of every file, and where each file's includes lead."""

    def __init__(self, codes):
        self.by_file = {}
        self.includes = {}
        self.anywhere = {}
        by_base = {}
        for path in codes:
            by_base.setdefault(os.path.basename(path), []).append(path)
        for path, lines in codes.items():
            named = {}
            for line in lines:
                for m in CONSTANT.finditer(line):
                    named.setdefault(m.group(1), value(m.group(2)))
                    self.anywhere.setdefault(m.group(1), set()).add(value(m.group(2)))
            self.by_file[path] = named
            headers = []
            for line in lines:
                inc = INCLUDE.match(line)
                if inc:
                    headers += by_base.get(os.path.basename(inc.group(1)), [])
            self.includes[path] = headers

    def scopes(self, path):
        yield self.by_file.get(path, {})
        for header in self.includes.get(path, []):
            yield self.by_file.get(header, {})

    def lookup(self, path, name):
        for scope in self.scopes(path):
            if name in scope:
                return scope[name]
        values = self.anywhere.get(name, set())
        return next(iter(values)) if len(values) == 1 else None

    def run_end(self, path, first):
        """The last code of the run that first opens: its ..._LAST or last numbered sibling."""
        stem = re.sub(r"(?:FIRST|\d+)$", "", first)
        if stem == first:
            return None
        sibling = re.compile(re.escape(stem) + r"(?:LAST|\d+)$")
        for scope in self.scopes(path):
            if first in scope:
                ends = [v for n, v in scope.items() if sibling.match(n)]
                return max(ends) if ends else None
        return None


def id_places(body):
    """The places of a struct's members (in declaration order) that are of type TMsgID."""
    places = set()
    place = 0
    for declaration in body.split(";"):
        declaration = declaration.strip()
        if not declaration or "(" in declaration:
            continue
        parts = declaration.split(",")
        typed = "TMsgID" in re.sub(r"\w+\s*(?:=.*)?$", "", parts[0].strip())
        for _ in parts:
            if typed:
                places.add(place)
            place += 1
    return places


def braced(text, start):
    """The text inside the braces that open at start, and the index behind them."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return text[start + 1:i], i + 1
    return text[start + 1:], len(text)


def top_level(text):
    """The comma-separated entries of text, braces kept together."""
    entries, depth, current = [], 0, ""
    for c in text:
        if c == "," and depth == 0:
            entries.append(current.strip())
            current = ""
            continue
        depth += (c == "{") - (c == "}")
        current += c
    if current.strip():
        entries.append(current.strip())
    return entries


def struct_ids(path, codes, constants):
    """(id, line) for every number at a TMsgID place of a struct's braced initializer."""
    structs = {}
    for scope in [path] + constants.includes.get(path, []):
        text = "\n".join(codes.get(scope, []))
        for m in STRUCT.finditer(text):
            structs.setdefault(m.group(1), id_places(m.group(2)))
    text = "\n".join(codes[path])
    out = []
    for m in INITIALISED.finditer(text):
        places = structs.get(m.group(1))
        if not places:
            continue
        inside, _ = braced(text, m.end() - 1)
        entries = top_level(inside)
        rows = [top_level(e[1:-1]) for e in entries if e.startswith("{")] or [entries]
        line = text.count("\n", 0, m.start()) + 1
        for row in rows:
            for place in places:
                if place < len(row) and re.fullmatch(ID_VALUE, row[place]):
                    out.append((value(row[place]), line))
    return out


def source_ids(folders):
    codes = {path: read_code(path) for path in source_files(folders)}
    constants = Constants(codes)
    found = {}
    for path, lines in codes.items():
        for i, number in struct_ids(path, codes, constants):
            if is_message_id(i):
                found.setdefault(i, "%s:%d" % (path, number))
        for number, code in enumerate(lines, 1):
            ids = [int(m.group(1), 16) for m in HEX_ID.finditer(code)]
            ids += [value(m.group(0)) for m in BASE_PLUS.finditer(code)]
            ids += [value(m.group(1)) for m in TYPED.finditer(code)]
            ids += [value(m.group(2)) for m in NAMED.finditer(code)]
            ids += [value(m.group(1)) for m in CALL.finditer(code)]
            for m in COMPUTED.finditer(code):
                base = constants.lookup(path, m.group(1))
                first = constants.lookup(path, m.group(2))
                end = constants.run_end(path, m.group(2))
                if base is None or first is None or end is None or end < first:
                    sys.stderr.write("%s:%d: the range of %s + (... - %s) is not known\n" %
                                     (path, number, m.group(1), m.group(2)))
                    found.setdefault(-1, "%s:%d" % (path, number))
                    continue
                ids += [base + offset for offset in range(end - first + 1)]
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
    unknown = found.pop(-1, None)
    missing = sorted(i for i in found if i not in have)
    if unknown:
        sys.stderr.write("a computed id whose range is not known, first at %s\n" % unknown)
        return 1
    for i in missing:
        sys.stderr.write("%s (0x%08x) has no text in %s; reported at %s\n" %
                         (id_text(i), i, argv[1], found[i]))
    print("%d message ids reported, %d without a text" % (len(found), len(missing)))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
