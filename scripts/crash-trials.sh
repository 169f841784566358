#!/usr/bin/env bash
# Long crash trials of the native engine: the kill loop of the crash test
# (CrashTest.KilledWhileLoggingTableOperationsRecoversNewAndReopenedDatabases) for many seeds,
# on two cores with busy loops beside it, so that the children are descheduled at every kind
# of moment. Each seed is one run of TARNIX_CRASH_TRIALS trials; a failing seed's output is
# kept and its number printed, so that the run can be repeated alone (with the flags and the
# place of its set: TARNIX_CRASH_FLAGS=<flags> [TARNIX_CRASH_DISK=1]).
#
# The seeds run once for each set of open flags, in memory (/dev/shm), and once more with the
# first set on the disk (the build folder, or TARNIX_CRASH_DISK_DIR), where every sync reaches
# the device.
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
#   TARNIX_CRASH_FLAG_SETS  the open flags of each set (default "0x40 0 0x0a": table operations
#                        logged; nothing extra; the log truncated and no binary tables)
#   TARNIX_CRASH_ON_DISK the disk run: 1 (default) or 0
#   TARNIX_CRASH_DISK_DIR  where the disk run keeps its databases (default: the build folder)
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
flag_sets=${TARNIX_CRASH_FLAG_SETS:-0x40 0 0x0a}
on_disk=${TARNIX_CRASH_ON_DISK:-1}
disk_dir=${TARNIX_CRASH_DISK_DIR:-$PWD/$build}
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

# run_seed SET FLAGS DISK SEED
run_seed() {
  local set=$1 flags=$2 disk=$3 seed=$4
  local name="$out/$set-seed-$seed.log"
  local tmp=${TMPDIR:-/tmp}
  [ -n "$disk" ] && tmp=$disk_dir
  if TMPDIR=$tmp TARNIX_CRASH_SEED=$seed TARNIX_CRASH_TRIALS=$trials TARNIX_CRASH_FLAGS=$flags \
     TARNIX_CRASH_DISK=$disk \
     taskset -c "$cores" "$binary" --gtest_filter="$filter" >"$name" 2>&1; then
    rm -f "$name"
    echo "$set seed $seed: $trials trials passed"
  else
    echo "$set seed $seed: FAILED (output in $name)"
    grep -m 5 -E 'Failure|failed|raised|Expected' "$name" | sed 's/^/    /'
  fi
}

# run_set SET FLAGS DISK: every seed with those flags, in memory or on the disk.
run_set() {
  local set=$1 flags=$2 disk=$3
  # Busy loops never end, so `wait -n` returns only for seeds.
  local pids=() alive pid seed
  for seed in $(seq "$first" $((first + seeds - 1))); do
    run_seed "$set" "$flags" "$disk" "$seed" &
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
  echo "set $set (flags $flags, $([ -n "$disk" ] && echo disk || echo memory)):" \
    "$((seeds * trials)) trials, $(ls "$out"/"$set"-seed-*.log 2>/dev/null | wc -l) seed(s) failed"
}

sets=0
for flags in $flag_sets; do
  run_set "flags-$flags" "$flags" ""
  sets=$((sets + 1))
done
if [ "$on_disk" = 1 ]; then
  first_set=${flag_sets%% *}
  run_set "disk-$first_set" "$first_set" 1
  sets=$((sets + 1))
fi

failed=$(ls "$out"/*-seed-*.log 2>/dev/null | wc -l)
echo "$((sets * seeds * trials)) trials in $sets sets of $seeds seeds, $failed seed(s) failed"
[ "$failed" -eq 0 ] && rmdir "$out"
[ "$failed" -eq 0 ]
