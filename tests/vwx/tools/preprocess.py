#!/usr/bin/env python3
# Stands in for a file type's preprocessor command: "upper IN OUT" writes IN in capitals to OUT,
# "binary IN OUT" writes bytes that are no text, "fail" exits with 1. Appends its arguments as
# one JSON line to TARNIX_TOOL_LOG when that is set.
import json
import os
import sys

if os.environ.get("TARNIX_TOOL_LOG"):
    with open(os.environ["TARNIX_TOOL_LOG"], "a", encoding="utf-8") as log:
        log.write(json.dumps(sys.argv[1:]) + "\n")
mode = sys.argv[1] if len(sys.argv) > 1 else ""
if mode == "upper":
    with open(sys.argv[2], "rb") as source, open(sys.argv[3], "wb") as target:
        target.write(source.read().upper())
elif mode == "binary":
    with open(sys.argv[3], "wb") as target:
        target.write(bytes([0, 1, 2, 0xFF, 0x48, 0x69, 0, 0]))
elif mode == "fail":
    sys.exit(1)
