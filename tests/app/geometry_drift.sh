#!/usr/bin/env bash
# Starts and quits the real program ten times on its own X server without touching the window,
# and checks that the stored size and position stay exactly the same and are the ones the X
# server reports for the window: device pixels, also when Qt scales the window. With a window
# manager, a last run has the window moved and checks that the new place is stored alike.
# Usage: geometry_drift.sh <tavrel binary> wm|nowm [scale factor]
set -euo pipefail

BIN=$1
MODE=$2
SCALE=${3:-1}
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
# Scaled, the window starts from a stored geometry of its own: the defaults are smaller than the
# smallest window at 200 %, which is as wide as its rows of controls need (750 logical pixels
# leave room). At 150 % x and y have no exact logical pixel.
case "$SCALE" in
  1 | 1.0) START="720 780 100 100" ;;
  2 | 2.0) START="1500 900 200 100" ;;
  *) START="1200 840 100 100" ;;
esac
if [ "$START" != "720 780 100 100" ]; then
  read -r w h x y <<<"$START"
  echo "{\"window_width\": $w, \"window_height\": $h, \"window_x\": $x, \"window_y\": $y}" \
    >"$TMP/app/tavrel_config.json"
fi
export QT_SCALE_FACTOR=$SCALE
export HOME="$TMP/home" APPDATA="$TMP/appdata" XDG_CONFIG_HOME="$TMP/home/.config"
export XDG_DATA_HOME="$TMP/home/.local/share" XDG_CACHE_HOME="$TMP/home/.cache"
export XDG_RUNTIME_DIR="$TMP/runtime" QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY

# A free display number, chosen by the server itself.
Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$TMP/display" 2>"$TMP/xvfb.log" &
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

# What the X server says: the client's size and the frame's top-left corner, in device pixels.
measure() {  # $1: window id
  local info ext
  info=$(xwininfo -id "$1")
  ext=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -o '[0-9, ]*$' || true)
  python3 -c '
import re, sys
info, ext = sys.argv[1], sys.argv[2]
get = lambda k: int(re.search(k + r":\s+(-?\d+)", info).group(1))
left, _, top, _ = list(map(int, ext.split(","))) if ext.strip() else [0, 0, 0, 0]
print(get("Width"), get("Height"), get("Absolute upper-left X") - left,
      get("Absolute upper-left Y") - top)
' "$info" "$ext"
}

# Qt places a scaled window on its logical pixel grid, so the frame may sit one device pixel
# off the stored corner; the size is exact.
check_stored() {  # $1: run name, $2: stored, $3: measured
  python3 -c '
import sys
slack = 0 if float(sys.argv[1]) == 1 else 1
s, m = (list(map(int, a.split())) for a in sys.argv[2:4])
sys.exit(0 if s[:2] == m[:2] and all(abs(a - b) <= slack for a, b in zip(s[2:], m[2:])) else 1)
' "$SCALE" "$2" "$3" || { echo "$1: stored $2, the X server has $3"; exit 1; }
}

# $1: run name; $2, $3: optional device position to move the window to before quitting.
# Leaves what the X server reported just before the quit in $measured.
run_once() {
  (cd "$TMP/app" && exec ./tavrel) >"$TMP/app.log" 2>&1 &
  APP_PID=$!
  wid=$(timeout 15 xdotool search --sync --onlyvisible --name "$TITLE" | head -1) || true
  [ -n "$wid" ] || { echo "$1: window did not appear"; cat "$TMP/app.log"; exit 1; }
  sleep 0.7  # start-up ends with a save; let it finish
  if [ -n "${2:-}" ]; then
    xdotool windowmove "$wid" "$2" "$3"  # goes through the window manager
    sleep 0.7
  fi
  [ -n "${DEBUG:-}" ] && { read_geometry; xwininfo -id "$wid" | grep Absolute; xprop -id "$wid" _NET_FRAME_EXTENTS WM_NORMAL_HINTS; }
  measured=$(measure "$wid")
  # Ctrl+Alt+Escape is the program's own graceful exit.
  [ "$MODE" = wm ] && xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
  xdotool mousemove --window "$wid" 60 60
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+alt+Escape
  for _ in $(seq 100); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$APP_PID" 2>/dev/null; then
    echo "$1: the program did not quit"
    exit 1
  fi
  wait "$APP_PID" || { echo "$1: exit status $?"; exit 1; }
  APP_PID=""
}

for run in $(seq "$RUNS"); do
  run_once "run $run"
  now=$(read_geometry)
  echo "run $run ($MODE, scale $SCALE): stored $now, X server $measured"
  # Also the first run keeps what it started from.
  [ "$now" = "$START" ] || { echo "geometry drifted: $START -> $now"; exit 1; }
  check_stored "run $run" "$now" "$measured"
done
if [ "$MODE" = wm ]; then
  run_once "moved" 301 203
  now=$(read_geometry)
  echo "moved ($MODE, scale $SCALE): stored $now, X server $measured"
  [ "$now" != "$START" ] || { echo "the move was not stored"; exit 1; }
  check_stored "moved" "$now" "$measured"
fi
echo "no drift over $RUNS runs ($MODE, scale $SCALE)"
