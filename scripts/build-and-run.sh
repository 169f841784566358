#!/usr/bin/env bash
# Installs what is missing, builds the release tree and runs the program.
#
# Given no arguments, it first starts the sample server (the test server's sample: a repository
# with history, a child stream, issues and report templates) on 127.0.0.1, prints its address,
# user and password for the program's "Register Server", and stops it when the program ends.
# The sample keeps its port (served at another for one run while it is taken), user and password
# from run to run in the user's data folder, so that what was registered once logs in at every
# later run, and the work done on it beside them, so that the next run starts where the last one
# ended.
# --no-sample-server, or TARNIX_NO_SAMPLE_SERVER=1, leaves it out; other arguments go to the
# program, without the sample server.
set -euo pipefail
cd "$(dirname "$0")/.."

sample=1
args=()
for arg in "$@"; do
  if [ "$arg" = "--no-sample-server" ]; then
    sample=0
  else
    args+=("$arg")
  fi
done
if [ "${TARNIX_NO_SAMPLE_SERVER:-0}" != "0" ] || [ ${#args[@]} -gt 0 ]; then
  sample=0
fi

bash scripts/install-deps.sh

build=${TARNIX_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNIX_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

if [ ! -x "$build/bin/Tarnix" ]; then
  cat <<MSG
Built $build/src/libtarnix-core.so (the core library), but not the program $build/bin/Tarnix.
The benchmarks in $build/bench/ can be run directly (see bench/README.md).
MSG
  exit 0
fi

server=$(find "$build" -name tarnix-test-server -type f -perm -u+x -print -quit)
if [ "$sample" = 0 ] || [ -z "$server" ]; then
  if [ "$sample" = 1 ]; then
    echo "The sample server was not built (it comes with the benchmarks or the tests)."
  fi
  exec "$build/bin/Tarnix" "${args[@]}"
fi

out=$(mktemp "${TMPDIR:-/tmp}/tarnix-sample.XXXXXX")
spid=
finish() {
  if [ -n "$spid" ]; then
    kill "$spid" 2>/dev/null || true
    wait "$spid" 2>/dev/null || true
  fi
  rm -f "$out"
}
trap finish EXIT
trap 'exit 143' TERM INT HUP
# The program's data folder, as the program finds it.
data=${XDG_DATA_HOME:-}
case "$data" in
  /*) ;;
  *) data=$HOME/.local/share ;;
esac
data=$data/tarnix
mkdir -p "$(dirname "$data")"
[ -d "$data" ] || mkdir -m 700 "$data"
"$server" --sample --keep "$data/sample-server" >"$out" &
spid=$!
for _ in $(seq 1 200); do
  [ "$(wc -l <"$out")" -ge 2 ] && break
  if ! kill -0 "$spid" 2>/dev/null; then
    echo "The sample server did not start." >&2
    spid=
    exit 1
  fi
  sleep 0.05
done
port=$(sed -n 1p "$out")
read -r _ user _ password < <(sed -n 2p "$out")
# The port the sample is registered at, kept from the first run; taken (by an earlier run that
# still serves, say), this run serves elsewhere for once.
registered=$(sed -n 's/^port //p' "$data/sample-server" 2>/dev/null || true)
if [ -n "$registered" ] && [ "$registered" != "$port" ]; then
  cat <<MSG
Port $registered, where the sample is registered, is taken (by an earlier run of the sample
that still serves, perhaps). This run serves at port $port instead, for this run only: end the
other run and start again to be back at $registered, or register 127.0.0.1 port $port for now.
MSG
fi
cat <<MSG
The sample server runs on this machine until Tarnix ends (--no-sample-server leaves it out):
  Server:   127.0.0.1
  Port:     $port
  User:     $user
  Password: $password
In Tarnix, choose "Register Server" and give these. They stay the same at the next runs
(kept in $data/sample-server), so one registration serves them all. The work done on the
sample (repositories, streams, changesets, issues, locks and shelvesets) is kept there too, for the
next run; its administration (users, issue types and fields, policies) starts afresh each run.
MSG
status=0
"$build/bin/Tarnix" || status=$?
exit "$status"
