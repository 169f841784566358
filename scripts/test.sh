#!/usr/bin/env bash
# Installs what is missing, checks the formatting of changed files, builds everything with
# sanitizers and warnings as errors, and runs every test. Used by CI.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# Formatting first: it takes seconds, the build takes minutes.
bash scripts/check-format.sh

build=${TARNIX_TEST_BUILD_DIR:-build-test}
jobs=$(nproc)
# The Java binding is part of what is tested: without a JDK the configure step fails.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DTARNIX_SANITIZE=ON -DTARNIX_WERROR=ON -DTARNIX_TESTS=ON -DTARNIX_BENCH=ON \
      -DTARNIX_REQUIRE_JAVA=ON
cmake --build "$build" -j "$jobs"
# Inside a unity batch a source sees what the sources before it included; a slice of the
# sources, another for each commit, is compiled on its own to find the includes it lacks.
python3 scripts/check-standalone.py "$build" --jobs "$jobs"

export LC_ALL=C.UTF-8
# The tests' temporary folders go to memory when the machine has a memory file system with room
# for them (4 GiB free; a container's is often far smaller): they are
# real files all the same, but the databases' syncs no longer wait for the disk, in which the
# storage tests spent a good part of their time. TARNIX_TEST_TMPDIR names another folder.
tmp_root=${TARNIX_TEST_TMPDIR:-}
if [ -z "$tmp_root" ] && [ -d /dev/shm ] && [ -w /dev/shm ] &&
   [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = "tmpfs" ] &&
   [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -ge 4194304 ]; then
  tmp_root=/dev/shm
fi
if [ -n "$tmp_root" ]; then
  TMPDIR=$(mktemp -d "$tmp_root/tarnix-test.XXXXXX")
  # Open to all like /tmp: some tests drop to an unprivileged user inside their folder.
  chmod 1777 "$TMPDIR"
  export TMPDIR
  trap 'rm -rf "$TMPDIR"' EXIT
fi
# Without timings of an earlier run CTest starts the tests in the order they are declared, and
# a long one started late runs alone at the end while the other cores wait. The timings of a
# whole run (tests/ctest-costs.txt, in CTest's own format) start the longest first; CTest
# refines them after each run.
costs="$build/Testing/Temporary/CTestCostData.txt"
if [ ! -f "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  cp tests/ctest-costs.txt "$costs"
fi
# The GUI's test cases start a virtual display each (tests/with-display.sh); one more serves
# what else needs a display.
# A test that declares no time limit of its own gets 15 minutes: one that hangs fails with its
# name instead of holding the whole run until CI gives up on it.
run=(ctest --test-dir "$build" --output-on-failure --timeout 900 -j "$jobs")
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}"
else
  "${run[@]}"
fi
