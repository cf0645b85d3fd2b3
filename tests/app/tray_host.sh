#!/usr/bin/env bash
# The real program with a real notification area (trayer) on its own X server: starting
# minimised puts the icon in the tray, its "Show" entry brings the window back, and its "Exit"
# entry saves and ends the program.
# Usage: tray_host.sh <tavrel binary>
set -euo pipefail
. "$(dirname "$0")/../support/x_session.sh"

BIN=$1
TITLE='^Tavrel - by Orlund$'
for tool in Xvfb xdotool xwininfo trayer openbox import convert python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

TMP=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$TMP"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  import -window root "$TMP/fail.png" 2>/dev/null && cp "$TMP/fail.png" "${TRAY_FAIL_SHOT:-/tmp/tavrel_tray_fail.png}"
  exit 1
}

x_session_prepare "$BIN"
echo '{"start_minimized": true}' >"$TMP/app/tavrel_config.json"
x_session_desktop

(cd "$TMP/app" && exec ./tavrel) >"$TMP/app.log" 2>&1 &
APP=$!
PIDS+=($APP)

# Top-left corner and size of the first mapped window of ours whose width passes the test.
find_window() {  # $1: python condition on w, h
  xwininfo -root -tree | python3 -c '
import re, sys
cond = sys.argv[1]
for line in sys.stdin:
    m = re.search(r"\"Tavrel\": \(\"tavrel\" \"Tavrel\"\)\s+(\d+)x(\d+)\S*\s+\+(-?\d+)\+(-?\d+)", line)
    if m:
        w, h, x, y = map(int, m.groups())
        if eval(cond):
            print(x, y, w, h)
            break
' "$1"
}

# The icon: a small window of ours embedded in the tray at the top of the screen.
icon=""
for _ in $(seq 100); do
  icon=$(find_window 'w < 60 and h < 60 and y < 40 and w > 1')
  [ -n "$icon" ] && break
  sleep 0.1
done
[ -n "$icon" ] || fail "no icon in the tray"
read -r ix iy iw ih <<<"$icon"
sleep 0.5
[ -z "$(xdotool search --onlyvisible --name "$TITLE" 2>/dev/null)" ] || fail "window shown although started minimised"

# The icon shows the drawn image: its blue square is there.
import -window root "$TMP/shot.png"
blue=$(convert "$TMP/shot.png" -crop "${iw}x${ih}+${ix}+${iy}" txt:- | grep -ci '#4678C8' || true)
[ "$blue" -gt 20 ] || fail "icon image not drawn ($blue blue pixels)"

open_menu() {
  xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) click 3
  menu=""
  for _ in $(seq 50); do
    menu=$(find_window 'w >= 60 and h >= 30 and w < 400 and h < 200')
    [ -n "$menu" ] && break
    sleep 0.1
  done
  [ -n "$menu" ] || fail "tray menu did not open"
  read -r mx my mw mh <<<"$menu"
}

open_menu
xdotool mousemove $((mx + mw / 2)) $((my + mh / 4)) click 1  # "Show"
timeout 10 xdotool search --sync --onlyvisible --name "$TITLE" >/dev/null || fail "Show did not bring the window back"
sleep 0.3

# Every save writes a new file and renames it over the old one: a new inode, whatever the
# resolution of the file times.
before=$(stat -c '%i %y' "$TMP/app/tavrel_config.json" 2>/dev/null || true)
open_menu
xdotool mousemove $((mx + mw / 2)) $((my + 3 * mh / 4)) click 1  # "Exit"
for _ in $(seq 100); do kill -0 "$APP" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP" 2>/dev/null && fail "Exit did not end the program"
wait "$APP" || fail "exit status $?"
after=$(stat -c '%i %y' "$TMP/app/tavrel_config.json")
[ "$before" != "$after" ] || fail "Exit did not save"
python3 - "$TMP/app/tavrel_config.json" <<'EOF' || fail "saved configuration is wrong"
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
assert d["start_minimized"] is True, d
# Hidden at start and shown again, the window keeps its place.
assert [d[k] for k in ("window_width", "window_height", "window_x", "window_y")] == [720, 780, 100, 100], d
EOF
echo "tray icon shown, Show and Exit work"
