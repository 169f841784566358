#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a while (seconds per
# target in the first argument, 60 by default), starting from its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTARNIX_FUZZ=ON -DTARNIX_TESTS=OFF -DTARNIX_BENCH=OFF
cmake --build "$build" -j "$(nproc)"
for target in "$build"/fuzz/fuzz_*; do
  name=$(basename "$target")
  work=$(mktemp -d)
  cp -r "fuzz/corpus/$name/." "$work/" 2>/dev/null || true
  echo "== $name"
  "$target" -max_total_time="$seconds" "$work"
  rm -rf "$work"
done
