#!/usr/bin/env bash
# The crash soak of the workspace (test_vroops, CCrashSoakTest) for any number of trials: a
# child runs a random road of recording operations (edits under a server-held lock among them),
# submits and updates against the stateful test server and is killed at a random moment; the
# parent checks what it finds, then the user goes on (an update, a submit of a small change, an
# update again), which must finish with the disk as the server holds the stream. In two trials
# of three another user's changeset (an edit, adds, a delete, a move) waits on the server for
# the road's updates to download, and in three of four a changeset of the stream "feed" waits
# for the road's merge; a shelve and an unshelve are steps too. In half the trials the server
# keeps a changeset only once the client confirms its commit (TARNIX_SOAK_CONFIRM=0 or 1:
# never or always). Half the trials run on SQLite workspaces, half on native ones, each from a
# seed of its own. Every state that cannot go on is a failure.
#
#   scripts/soak.sh N [build-dir]
#   TARNIX_SOAK_SEED=9000 scripts/soak.sh 1000
#
# Prints the trials, the failures and the first failing seed of each engine and in all; a
# failing seed runs alone with TARNIX_SOAK_SEED=<seed> TARNIX_SOAK_TRIALS=1. The exit status is
# 0 only when no trial failed.
set -uo pipefail
cd "$(dirname "$0")/.."

trials=${1:?usage: scripts/soak.sh N [build-dir]}
build=${2:-build-test}
binary="$build/tests/test_vroops"
first=${TARNIX_SOAK_SEED:-4100}
if [ ! -x "$binary" ]; then
  echo "no test program at $binary; build the tests first" >&2
  exit 2
fi

per_engine=$(((trials + 1) / 2))
log=$(mktemp "${TMPDIR:-/tmp}/tarnix-soak.XXXXXX")
LC_ALL=C.UTF-8 TARNIX_SOAK_TRIALS=$per_engine TARNIX_SOAK_SEED=$first TARNIX_SOAK_STRICT=1 \
  "$binary" --gtest_filter='Engines/CCrashSoakTest.*' >"$log" 2>&1
status=$?

grep '^soak ' "$log"
total=0
failed=0
first_failing=none
while read -r _ engine count _ bad _ _ _ _ seed _; do
  total=$((total + count))
  failed=$((failed + bad))
  seed=${seed%;}
  if [ "$first_failing" = none ] && [ "$seed" != none ]; then
    first_failing="$seed (${engine%:})"
  fi
done < <(grep '^soak ' "$log")
echo "trials: $total, failures: $failed, first failing seed: $first_failing"
if [ "$status" -ne 0 ] || [ "$failed" -ne 0 ]; then
  echo "output kept in $log"
  exit 1
fi
rm -f "$log"
