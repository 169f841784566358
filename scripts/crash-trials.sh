#!/usr/bin/env bash
# Long crash trials of the native engine: the kill loop of the crash test
# (CrashTest.KilledWhileLoggingTableOperationsRecoversNewAndReopenedDatabases) for many seeds,
# on two cores with busy loops beside it, so that the children are descheduled at every kind
# of moment. Each seed is one run of TARNIX_CRASH_TRIALS trials; a failing seed's output is
# kept and its number printed, so that the run can be repeated alone.
#
#   scripts/crash-trials.sh [build-dir]
#   TARNIX_CRASH_SEEDS=20 TARNIX_CRASH_TRIALS=300 TARNIX_CRASH_LOAD=6 scripts/crash-trials.sh
#
# Settings (environment):
#   TARNIX_CRASH_SEEDS   number of seeds (default 10), starting at TARNIX_CRASH_FIRST_SEED (1)
#   TARNIX_CRASH_TRIALS  trials per seed (default 300)
#   TARNIX_CRASH_CORES   cores for the trials and the load (default 2,3)
#   TARNIX_CRASH_LOAD    busy loops beside the trials (default 2)
#   TARNIX_CRASH_JOBS    seeds run at the same time (default 2)
set -uo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
binary="$build/tests/test_tdb"
seeds=${TARNIX_CRASH_SEEDS:-10}
first=${TARNIX_CRASH_FIRST_SEED:-1}
trials=${TARNIX_CRASH_TRIALS:-300}
cores=${TARNIX_CRASH_CORES:-2,3}
load=${TARNIX_CRASH_LOAD:-2}
jobs=${TARNIX_CRASH_JOBS:-2}
filter='CrashTest.KilledWhileLoggingTableOperationsRecoversNewAndReopenedDatabases'

if [ ! -x "$binary" ]; then
  echo "no test program at $binary; build the tests first" >&2
  exit 2
fi

out=$(mktemp -d "${TMPDIR:-/tmp}/tarnix-crash-trials.XXXXXX")
busy=()
stop_load() {
  for pid in "${busy[@]}"; do
    kill "$pid" 2>/dev/null
  done
}
trap stop_load EXIT
for _ in $(seq "$load"); do
  taskset -c "$cores" sh -c 'while :; do :; done' &
  busy+=($!)
done

run_seed() {
  local seed=$1
  if TARNIX_CRASH_SEED=$seed TARNIX_CRASH_TRIALS=$trials \
     taskset -c "$cores" "$binary" --gtest_filter="$filter" >"$out/seed-$seed.log" 2>&1; then
    rm -f "$out/seed-$seed.log"
    echo "seed $seed: $trials trials passed"
  else
    echo "seed $seed: FAILED (output in $out/seed-$seed.log)"
    grep -m 5 -E 'Failure|failed|raised|Expected' "$out/seed-$seed.log" | sed 's/^/    /'
  fi
}

# Busy loops never end, so `wait -n` returns only for seeds.
pids=()
for seed in $(seq "$first" $((first + seeds - 1))); do
  run_seed "$seed" &
  pids+=($!)
  if [ "${#pids[@]}" -ge "$jobs" ]; then
    wait -n
    alive=()
    for pid in "${pids[@]}"; do
      kill -0 "$pid" 2>/dev/null && alive+=("$pid")
    done
    pids=("${alive[@]}")
  fi
done
[ "${#pids[@]}" -gt 0 ] && wait "${pids[@]}"

failed=$(ls "$out"/seed-*.log 2>/dev/null | wc -l)
echo "$((seeds * trials)) trials in $seeds seeds, $failed seed(s) failed"
[ "$failed" -eq 0 ] && rmdir "$out"
[ "$failed" -eq 0 ]
