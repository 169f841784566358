#!/usr/bin/env bash
# Installs what is missing, builds the release tree and runs the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${TARNIX_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNIX_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

if [ -x "$build/bin/Tarnix" ]; then
  exec "$build/bin/Tarnix" "$@"
fi
cat <<MSG
Built $build/src/libtarnix-core.so (the core library), but not the program $build/bin/Tarnix.
The benchmarks in $build/bench/ can be run directly (see bench/README.md).
MSG
