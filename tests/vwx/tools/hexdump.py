#!/usr/bin/env python3
# An independent rendering of the program's hexadecimal dump of each file named, written to
# stdout; the dumps of several files are separated by a NUL character.
import sys


def dump(data):
    out = []
    for row in range(0, len(data), 16):
        if row // 16 == 201:
            out.append("...\r\n")
            break
        chunk = data[row:row + 16]
        line = "%08x: " % row
        line += "".join("%02x " % b if i < len(chunk) else "   " for i, b in
                        enumerate(list(chunk) + [0] * (16 - len(chunk))))
        line += " " + "".join(chr(b) if 0x20 <= b <= 0x7E else "." for b in chunk) + "\r\n"
        out.append(line)
    else:
        if len(data) // 16 >= 201 and len(data) > 0:
            out.append("...\r\n")
    return "".join(out)


sys.stdout.write("\0".join(dump(open(name, "rb").read()) for name in sys.argv[1:]))
