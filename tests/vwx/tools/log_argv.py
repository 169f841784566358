#!/usr/bin/env python3
# Stands in for an external editor, diff or merge program: appends its arguments as one JSON
# line to the file named by TARNIX_TOOL_LOG and exits with TARNIX_TOOL_EXIT (default 0). With
# TARNIX_TOOL_WAIT set it first waits (at most ten seconds) until that file exists, so the
# test can look at the program while the tool runs.
import json
import os
import sys
import time

wait = os.environ.get("TARNIX_TOOL_WAIT")
if wait:
    deadline = time.monotonic() + 10
    while not os.path.exists(wait) and time.monotonic() < deadline:
        time.sleep(0.01)
with open(os.environ["TARNIX_TOOL_LOG"], "a", encoding="utf-8") as log:
    log.write(json.dumps(sys.argv[1:]) + "\n")
sys.exit(int(os.environ.get("TARNIX_TOOL_EXIT", "0")))
