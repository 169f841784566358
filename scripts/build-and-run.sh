#!/usr/bin/env bash
# Installs what is missing, builds the release tree and runs the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=${TARNIX_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNIX_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

if [ -x "$build/src/vwx/Tarnix" ]; then
  exec "$build/src/vwx/Tarnix" "$@"
fi
cat <<MSG
Built $build/src/libtarnix-core.so (the core library).
The desktop program is not part of the tree yet; there is nothing to start.
The benchmarks in $build/bench/ can be run directly (see bench/README.md).
MSG
