#!/usr/bin/env python3
"""Lists the C++ functions longer than a given number of lines.

Usage: scripts/long-functions.py [--max N] [--count] PATH...

A function's length runs from the first line of its head (name and parameters) to its closing
brace. Lambdas and local classes count as part of the function that holds them. The reading is a
plain scan of braces after comments, strings and preprocessor lines are blanked; it is meant for
a maintainer's overview, not for the build.
"""

import argparse
import os
import re
import sys

SCOPE_WORDS = re.compile(r"\b(namespace|class|struct|union|enum)\b")


def blank(text):
    """Blanks comments, string and character literals and preprocessor lines, keeping newlines."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        if c == "/" and text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
            continue
        if c == "/" and text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        if c == "R" and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            if m:
                close = ")" + m.group(1) + '"'
                end = text.find(close, i)
                end = n if end < 0 else end + len(close)
                out.append(re.sub(r"[^\n]", " ", text[i:end]))
                i = end
                continue
        if c in "\"'":
            # A digit separator (1'000) is not a literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(" " * (min(j + 1, n) - i))
            i = j + 1
            continue
        out.append(c)
        line_start = c == "\n" or (line_start and c in " \t")
        i += 1
    return "".join(out)


def functions(path):
    """Yields (name, first line, last line) of each function defined in the file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = blank(f.read())
    stack = []  # one entry per open brace: (kind, name, first line)
    head_start = 0  # where the text before the next brace at this level begins
    line = 1
    for i, c in enumerate(text):
        if c == "\n":
            line += 1
        elif c in ";":
            if not stack or stack[-1][0] == "scope":
                head_start = i + 1
        elif c == "{":
            if stack and stack[-1][0] != "scope":
                stack.append(("inner", "", line))
                continue
            head = text[head_start:i]
            kind, name = "inner", ""
            if SCOPE_WORDS.search(head) and "(" not in head.split("{")[0].split(":")[0]:
                kind = "scope"
            elif head.strip().startswith("extern"):
                kind = "scope"
            else:
                m = re.search(r"([~\w:<>]+(?:operator\s*\S+)?)\s*\(", head)
                if m and "=" not in head[: m.start()].replace("==", ""):
                    kind, name = "function", m.group(1)
            first = line - head[len(head.rstrip()) :].count("\n")
            stripped = head.lstrip()
            if stripped:
                first = line - head[len(head) - len(stripped) :].count("\n")
                # The head may hold template lines or attributes above the name: start at the name.
                name_at = head.find(name) if name else -1
                if name_at >= 0:
                    first = line - head[name_at:].count("\n")
            stack.append((kind, name, first))
        elif c == "}":
            if not stack:
                continue
            kind, name, first = stack.pop()
            if kind == "function":
                yield name, first, line
            if not stack or stack[-1][0] == "scope":
                head_start = i + 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--max", type=int, default=80, help="longest length allowed (80)")
    parser.add_argument("--count", action="store_true", help="print only the number found")
    parser.add_argument("paths", nargs="+")
    args = parser.parse_args()
    found = []
    for top in args.paths:
        walk = [(top, [], [os.path.basename(top)])] if os.path.isfile(top) else os.walk(top)
        for folder, _, files in walk:
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".hpp", ".cc")):
                    continue
                path = top if os.path.isfile(top) else os.path.join(folder, name)
                for fn, first, last in functions(path):
                    length = last - first + 1
                    if length > args.max:
                        found.append((length, path, first, fn))
    found.sort(key=lambda f: (-f[0], f[1], f[2]))
    if args.count:
        print(len(found))
    else:
        for length, path, first, fn in found:
            print(f"{length:5d}  {path}:{first}  {fn}")
        print(f"{len(found)} functions over {args.max} lines", file=sys.stderr)


if __name__ == "__main__":
    main()
