#!/usr/bin/env bash
# Runs a command on a virtual display of its own, so that GUI tests can run side by side
# without their clicks, keys and focus crossing. The X server picks a free display number
# itself (-displayfd) and is stopped when the command ends. Without Xvfb the command runs on
# the display it was given.
#
# --window-manager first starts openbox on that display, as a desktop user runs the program
# (windows placed, sized and decorated by a window manager), and stops it with the X server;
# without openbox the command fails, so that such a run never passes unseen.
set -u
wm=
if [ "${1:-}" = "--window-manager" ]; then
  wm=openbox
  shift
fi
if [ -n "$wm" ] && ! command -v "$wm" >/dev/null 2>&1; then
  echo "with-display: no $wm to run the command under (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
if ! command -v Xvfb >/dev/null 2>&1; then
  exec "$@"
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/display.XXXXXX")
xpid=
wmpid=
finish() {
  if [ -n "$wmpid" ]; then
    kill "$wmpid" 2>/dev/null
    wait "$wmpid" 2>/dev/null
  fi
  if [ -n "$xpid" ]; then
    kill "$xpid" 2>/dev/null
    wait "$xpid" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap finish EXIT
trap 'exit 143' TERM INT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xpid=$!
for _ in $(seq 1 400); do
  [ -s "$dir/display" ] && break
  if ! kill -0 "$xpid" 2>/dev/null; then
    echo "with-display: the X server did not start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.025
done
if [ ! -s "$dir/display" ]; then
  echo "with-display: no display after 10 s" >&2
  exit 1
fi
DISPLAY=:$(head -n 1 "$dir/display")
export DISPLAY
if [ -n "$wm" ]; then
  # Its own configuration folder, so that no user's settings change what the tests meet; the
  # command starts once the manager has taken the screen (its check window is up).
  mkdir -p "$dir/config"
  XDG_CONFIG_HOME="$dir/config" "$wm" >"$dir/wm.log" 2>&1 &
  wmpid=$!
  for _ in $(seq 1 400); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
      break
    fi
    if ! kill -0 "$wmpid" 2>/dev/null; then
      echo "with-display: $wm did not start on $DISPLAY:" >&2
      cat "$dir/wm.log" >&2
      # What the X server said, and whether it still runs, for the cause to be seen.
      if kill -0 "$xpid" 2>/dev/null; then
        echo "with-display: the X server (pid $xpid) still runs; its log:" >&2
      else
        echo "with-display: the X server (pid $xpid) has ended; its log:" >&2
      fi
      cat "$dir/xvfb.log" >&2
      exit 1
    fi
    sleep 0.025
  done
fi
"$@"
