#!/usr/bin/env python3
"""Merge driver for resources/client-msgs.xml (git: merge.msgs.driver).

Branches add messages to the table side by side, each in blocks of its own. This takes our
side whole and appends, before the closing tag, every message the other side added since the
common base, in blocks of their kind. A message whose ID our side already has is taken once
when the texts agree; different texts for one ID are a conflict (exit 1, our file untouched).

With --check FILE it checks the table instead: well-formed, and no ID given twice except by a
continuation (a text starting with "+", which the table appends to the first).

Set up once per clone:
    git config merge.msgs.name "message table"
    git config merge.msgs.driver "python3 scripts/merge-msgs.py %O %A %B"
"""
import re
import sys

MESSAGE = re.compile(r'<Message ID="([^"]+)"')
KIND = re.compile(r"^\s*<(Info|Warning|Error)>\s*$")
END = re.compile(r"^\s*</(Info|Warning|Error)>\s*$")


def messages(lines):
    """(kind, id, line) of every message line, in order."""
    kind = None
    found = []
    for line in lines:
        if KIND.match(line):
            kind = KIND.match(line).group(1)
        elif END.match(line):
            kind = None
        else:
            m = MESSAGE.search(line)
            if m:
                found.append((kind, m.group(1), line))
    return found


def main(base_path, ours_path, theirs_path):
    read = lambda p: open(p, encoding="utf-8").read().splitlines(keepends=True)
    base, ours, theirs = read(base_path), read(ours_path), read(theirs_path)
    known = {i: line.strip() for _, i, line in messages(base)}
    have = {i: line.strip() for _, i, line in messages(ours)}
    added = {}
    for kind, i, line in messages(theirs):
        if i in known and known[i] == line.strip():
            continue
        if i in have:
            if have[i] != line.strip():
                sys.stderr.write("message %s differs on the two sides\n" % i)
                return 1
            continue
        added.setdefault(kind or "Error", []).append(line)
    if not added:
        return 0
    close = max(n for n, line in enumerate(ours) if "</ClientMessages>" in line)
    block = []
    for kind in ("Info", "Warning", "Error"):
        if kind in added:
            block.append("  <%s>\n" % kind)
            block.extend(added[kind])
            block.append("  </%s>\n" % kind)
    merged = ours[:close] + block + ours[close:]
    with open(ours_path, "w", encoding="utf-8") as out:
        out.writelines(merged)
    return 0


def check(path):
    import xml.etree.ElementTree as tree

    try:
        root = tree.parse(path).getroot()
    except tree.ParseError as e:
        sys.stderr.write("%s: %s\n" % (path, e))
        return 1
    seen = set()
    twice = []
    for message in root.iter("Message"):
        i = message.get("ID")
        if i in seen and not (message.text or "").startswith("+"):
            twice.append(i)
        seen.add(i)
    for i in twice:
        sys.stderr.write("%s: message %s is given twice\n" % (path, i))
    return 1 if twice else 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["--check"]:
        sys.exit(check(sys.argv[2]))
    sys.exit(main(*sys.argv[1:4]))
