#!/usr/bin/env bash
# Starts and quits the real program ten times on its own X server without touching the window,
# and checks that the stored size and position stay exactly the same.
# Usage: geometry_drift.sh <tavrel binary> wm|nowm
set -euo pipefail

BIN=$1
MODE=$2
RUNS=${RUNS:-10}
TITLE='^Tavrel - by Orlund$'

for tool in Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done
[ "$MODE" = wm ] && { command -v openbox >/dev/null || { echo "missing openbox"; exit 1; }; }

TMP=$(mktemp -d)
XVFB_PID=""
WM_PID=""
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$TMP"
}
trap cleanup EXIT

# The configuration lives beside the executable, so the program runs from a copy in a temp folder.
mkdir -p "$TMP/app" "$TMP/home" "$TMP/runtime"
chmod 700 "$TMP/runtime"
cp "$BIN" "$TMP/app/tavrel"
export HOME="$TMP/home" APPDATA="$TMP/appdata" XDG_CONFIG_HOME="$TMP/home/.config"
export XDG_DATA_HOME="$TMP/home/.local/share" XDG_CACHE_HOME="$TMP/home/.cache"
export XDG_RUNTIME_DIR="$TMP/runtime" QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY

# A free display number, chosen by the server itself.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$TMP/display" 2>"$TMP/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 50); do [ -s "$TMP/display" ] && break; sleep 0.1; done
[ -s "$TMP/display" ] || { echo "Xvfb did not start"; cat "$TMP/xvfb.log"; exit 1; }
export DISPLAY=":$(head -1 "$TMP/display")"

if [ "$MODE" = wm ]; then
  openbox >"$TMP/wm.log" 2>&1 &
  WM_PID=$!
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi

read_geometry() {
  python3 - "$TMP/app/tavrel_config.json" <<'EOF'
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
print(" ".join(str(d[k]) for k in ("window_width", "window_height", "window_x", "window_y")))
EOF
}

first=""
for run in $(seq "$RUNS"); do
  (cd "$TMP/app" && exec ./tavrel) >"$TMP/app.log" 2>&1 &
  APP_PID=$!
  wid=$(timeout 15 xdotool search --sync --onlyvisible --name "$TITLE" | head -1) || true
  [ -n "$wid" ] || { echo "run $run: window did not appear"; cat "$TMP/app.log"; exit 1; }
  sleep 0.7  # start-up ends with a save; let it finish
  [ -n "${DEBUG:-}" ] && { read_geometry; xwininfo -id "$wid" | grep Absolute; xprop -id "$wid" _NET_FRAME_EXTENTS WM_NORMAL_HINTS; }
  # Ctrl+Alt+Escape is the program's own graceful exit.
  [ "$MODE" = wm ] && xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
  xdotool mousemove --window "$wid" 60 60
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+alt+Escape
  for _ in $(seq 100); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$APP_PID" 2>/dev/null; then
    echo "run $run: the program did not quit"
    exit 1
  fi
  wait "$APP_PID" || { echo "run $run: exit status $?"; exit 1; }
  APP_PID=""
  now=$(read_geometry)
  echo "run $run ($MODE): $now"
  if [ -z "$first" ]; then
    first=$now
    # The first run starts from the defaults, so it must keep them too.
    [ "$first" = "720 780 100 100" ] || { echo "first run moved the window: $first"; exit 1; }
  elif [ "$now" != "$first" ]; then
    echo "geometry drifted: $first -> $now"
    exit 1
  fi
done
echo "no drift over $RUNS runs ($MODE)"
