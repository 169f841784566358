#!/usr/bin/env python3
# Stands in for an external editor, diff or merge program: appends its arguments as one JSON
# line to the file named by TARNIX_TOOL_LOG and exits with TARNIX_TOOL_EXIT (default 0).
import json
import os
import sys

with open(os.environ["TARNIX_TOOL_LOG"], "a", encoding="utf-8") as log:
    log.write(json.dumps(sys.argv[1:]) + "\n")
sys.exit(int(os.environ.get("TARNIX_TOOL_EXIT", "0")))
