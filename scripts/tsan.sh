#!/usr/bin/env bash
# Builds test programs with ThreadSanitizer and runs the tests whose threads meet: the page
# cache and its page locks, the log worker thread, the order in which opening, recovery and
# commits take the log's and the database's mutexes, the SQLite peer's connection, instance-key
# and busy-retry locking, and the commit's file steps that run on several threads; and the
# whole suites of the server connection (its pumps, read-ahead thread, method calls from worker
# threads), the remote objects, the remote operations and the SDK, whose tests run against
# peers on threads of their own; the add's threads that look at the files ahead of their
# recording, and the read stream's digest thread; and the repository import's worker thread
# beside the program's windows. Tests that fork a child (to kill it at a random moment, or to commit
# from it) are left out: a child forked from a process with threads is beyond what
# ThreadSanitizer follows, and the killed child ends with the peer's thread still running by
# design. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TARNIX_TSAN_BUILD_DIR:-build-tsan}
jobs=${TARNIX_JOBS:-$(nproc)}
# clang by default, as for the fuzz build; CC and CXX choose another compiler.
CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DTARNIX_TSAN=ON -DTARNIX_SANITIZE=OFF -DTARNIX_TESTS=ON -DTARNIX_BENCH=OFF
# The remote operations' tests also start the stateful test server as a program.
cmake --build "$build" -j "$jobs" --target test_tdb test_vdb test_vrm test_vro test_vroops test_sdk \
      test_vrw test_vfh test_vwxadmin tarnix-test-server

export LC_ALL=C.UTF-8
# Reports in third-party code we call but do not build are suppressed in tsan.supp, each with
# its reason; our own code has none.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 exitcode=66 suppressions=$PWD/scripts/tsan.supp ${TSAN_OPTIONS:-}"

status=0
run() {
  local program=$1 filter=$2
  echo "== $program --gtest_filter=$filter"
  "$build/tests/$program" --gtest_filter="$filter" || status=1
}
run test_tdb 'TDBCacheLocks.*:TDBCache.*:LogFileTest.*:DatabaseTest.*:RecoveryTest.*:TransactionTest.*'
run test_vdb 'SQLiteDatabaseTest.*:SQLiteQueryTest.Busy*:SQLiteJournalTest.Isolation*:VDBJournalParallel.*-*Fork*'
run test_vrm '*'
run test_vro '*'
run test_vroops '-*Crash*:*Killed*:*Kills*'
run test_vrw '*CAddReadAheadTest.*:*CChangeAddAheadTest.*:*CChangeAddTest.*'
run test_vfh 'FileReadStream.*'
TZ=UTC run test_sdk '*'
# The repository import's worker, which talks to the server and reports its progress while the
# windows stay live, in a display of its own.
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/test_vwxadmin" \
    --gtest_filter='ReposImportTest.*' || status=1
else
  run test_vwxadmin 'ReposImportTest.*'
fi
exit $status
