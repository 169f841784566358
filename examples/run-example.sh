#!/usr/bin/env bash
# Runs an example program against the stateful test server: once while the server runs (it
# must list the repository Main with its stream main and end with status 0), once after the
# server has gone (it must end with status 2 and say why). The program's command line follows
# the server program; HOST, PORT, USER and PASSWORD are appended to it.
set -euo pipefail
server=$1
shift

output=$(mktemp)
trap 'rm -f "$output"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true' EXIT
coproc SERVER { exec "$server" --user ann:pw-ann; }
pid=$SERVER_PID
read -r port <&"${SERVER[0]}"

"$@" 127.0.0.1 "$port" ann pw-ann >"$output"
grep -qx 'Main' "$output" || { echo "no repository Main in:"; cat "$output"; exit 1; }
grep -qx '  main' "$output" || { echo "no stream main in:"; cat "$output"; exit 1; }

kill "$pid"
wait "$pid" || true
pid=
status=0
"$@" 127.0.0.1 "$port" ann pw-ann >"$output" 2>&1 || status=$?
[ "$status" -eq 2 ] || { echo "a server that is down gave status $status:"; cat "$output"; exit 1; }
grep -q 'cannot connect' "$output" || { echo "no reason for the failed connect:"; cat "$output"; exit 1; }
echo "the example listed the repositories and handled a server that is down"
