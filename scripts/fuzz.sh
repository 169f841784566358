#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs every one of them for a while from
# its seed corpus, several at a time, then prints one line per target (executions, coverage,
# result) and a summary line. It exits non-zero when a target failed.
#
#   scripts/fuzz.sh [-j jobs] [seconds] [target...]
#
# seconds: time per target (60 by default); jobs: targets run at once (the processors by
# default); targets: names of fuzz targets to run (every one by default). The logs, the grown
# corpora (kept from run to run) and the inputs that failed go to build-fuzz/runs/<target>/,
# never into the sources;
# an input that failed belongs in fuzz/corpus/<target>/ once its fault is mended, so that the
# replay of the normal build keeps it. The targets' temporary folders go into /dev/shm when the
# system has it (TMPDIR points there for the run) and are removed at the end.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
while getopts "j:" option; do
  case $option in
    j) jobs=$OPTARG ;;
    *) echo "usage: $0 [-j jobs] [seconds] [target...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
usage() { echo "usage: $0 [-j jobs] [seconds] [target...]" >&2; exit 2; }
[[ $jobs =~ ^[1-9][0-9]*$ ]] || usage
seconds=60
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
[ "$seconds" -gt 0 ] || usage
build=build-fuzz
runs=$build/runs

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTARNIX_FUZZ=ON -DTARNIX_WERROR=ON -DTARNIX_TESTS=OFF -DTARNIX_BENCH=OFF >/dev/null || exit 1
cmake --build "$build" -j "$jobs" || exit 1

if [ $# -gt 0 ]; then
  targets=("$@")
  for name in "${targets[@]}"; do
    [ -x "$build/fuzz/$name" ] || { echo "no fuzz target $name in $build/fuzz" >&2; exit 2; }
  done
else
  targets=()
  for target in "$build"/fuzz/fuzz_*; do
    [ -x "$target" ] && targets+=("$(basename "$target")")
  done
fi

# Options of single targets: the longest input worth trying where a large seed would make every
# input that long.
options_of() {
  case $1 in
    fuzz_condition) echo "-max_len=4096" ;;
  esac
}

# Runs one target; its log, grown corpus and failed inputs stay in runs/<target>/. The corpus
# a run grew is kept for the next run of the target, which starts from it and the seeds; the
# log and the failed inputs are those of the last run.
run_one() {
  local name=$1 out=$runs/$1
  rm -rf "$out/failed" "$out/log" "$out/rc"
  mkdir -p "$out/corpus" "$out/failed"
  cp -rn "fuzz/corpus/$name/." "$out/corpus/" 2>/dev/null
  # shellcheck disable=SC2046
  LC_ALL=C.UTF-8 "$build/fuzz/$name" -max_total_time="$seconds" -timeout=25 \
    -print_final_stats=1 -artifact_prefix="$out/failed/" $(options_of "$name") "$out/corpus" \
    >"$out/log" 2>&1
  echo $? >"$out/rc"
}
export -f run_one options_of
export build runs seconds

mkdir -p "$runs"
# The targets' own temporary folders, in memory where the system has it (the database targets
# commit every input), removed after the run.
scratch=$(mktemp -d "$( [ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}" )/tarnix-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
count=${#targets[@]}
echo "Fuzzing $count targets, $seconds s each, $jobs at once (about" \
     "$(( ((count + jobs - 1) / jobs * (seconds + 5) + 59) / 60 )) min)"
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$1"' _ {}

failed=0
total=0
printf '%-28s %12s %8s %8s  %s\n' target executions edges features result
for name in "${targets[@]}"; do
  out=$runs/$name
  log=$out/log
  rc=$(cat "$out/rc" 2>/dev/null || echo 1)
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  [ -n "$executions" ] || executions=$(sed -n 's/^#\([0-9]*\).*/\1/p' "$log" | tail -1)
  edges=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' "$log" | tail -1)
  features=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' "$log" | tail -1)
  # Slow inputs are kept for a look but are no failure; a hang is one (timeout-).
  artifact=$(find "$out/failed" -type f ! -name 'slow-unit-*' 2>/dev/null | head -1)
  slow=$(find "$out/failed" -type f -name 'slow-unit-*' 2>/dev/null | wc -l)
  if [ "$rc" = 0 ] && [ -z "$artifact" ]; then
    result=ok
    [ "$slow" = 0 ] || result="ok ($slow slow input(s) in $out/failed/)"
  else
    failed=$((failed + 1))
    kind=$(basename "${artifact:-failed-}" | sed 's/-.*//')
    result="FAILED ($kind, exit $rc): ${artifact:-see $log}"
  fi
  total=$((total + ${executions:-0}))
  printf '%-28s %12s %8s %8s  %s\n' "$name" "${executions:--}" "${edges:--}" "${features:--}" \
         "$result"
done
echo "$count targets, $seconds s each: $((count - failed)) ok, $failed failed," \
     "$total executions; logs in $runs/"
[ "$failed" = 0 ]
