#!/usr/bin/env python3
"""Checks that sources compile on their own, outside the unity batch the build puts them in.

Inside a batch a source sees every header the sources before it included, so a missing include
goes unnoticed until someone builds without batches. Each source is compiled here for syntax
only, with the flags and precompiled header of its batch. The first source of a batch and the
sources built outside batches are compiled on their own by the build itself and are skipped.

A check of every source costs about as much as a build without batches, more than a CI run can
spend. By default a twelfth of the sources is checked, a different twelfth for each commit, so
that a run of commits covers them all; --all checks every one.

Usage: check-standalone.py BUILD_DIR [--all] [--jobs N]
"""

import argparse
import json
import os
import re
import shlex
import subprocess
import sys
import zlib
from concurrent.futures import ThreadPoolExecutor

SLICES = 12


def batched_sources(build_dir):
    """Yields (source, directory, arguments of its batch) for each source after a batch's first."""
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        commands = json.load(f)
    include = re.compile(r'^#include "(.+)"$')
    for entry in commands:
        unity = entry["file"]
        if "/Unity/unity_" not in unity:
            continue
        with open(unity, encoding="utf-8") as f:
            sources = [m.group(1) for m in map(include.match, f.read().splitlines()) if m]
        args = shlex.split(entry["command"])
        for source in sources[1:]:
            yield source, entry["directory"], args, unity


def standalone_command(args, unity, source):
    out = []
    skip = False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg == "-o":
            skip = True
            continue
        if arg == "-c":
            out.append("-fsyntax-only")
            continue
        out.append(source if arg == unity else arg)
    return out


def commit_slice():
    try:
        head = subprocess.run(["git", "rev-parse", "HEAD"], capture_output=True, text=True,
                              check=True).stdout.strip()
        return int(head[:8], 16) % SLICES
    except (OSError, subprocess.CalledProcessError, ValueError):
        return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    opts = parser.parse_args()

    todo = list(batched_sources(opts.build_dir))
    if not opts.all:
        wanted = commit_slice()
        todo = [t for t in todo if zlib.crc32(t[0].encode()) % SLICES == wanted]

    def check(item):
        source, directory, args, unity = item
        run = subprocess.run(standalone_command(args, unity, source), cwd=directory,
                             capture_output=True, text=True)
        return source, run.returncode, run.stderr

    failed = 0
    with ThreadPoolExecutor(max_workers=opts.jobs) as pool:
        for source, code, err in pool.map(check, todo):
            if code != 0:
                failed += 1
                sys.stderr.write(f"--- {source} does not compile on its own:\n{err}\n")
    print(f"check-standalone: {len(todo) - failed} of {len(todo)} sources compile on their own")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
