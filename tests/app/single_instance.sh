#!/usr/bin/env bash
# Two starts of the real program on the same folder, on its own X server with a window manager
# and a tray: the second start hands over and ends, and the window manager makes the first
# copy's window the active one, also when that copy sat in the tray; a first copy that was killed
# leaves a stale lock, which the next start takes over, also when it names another computer.
# Usage: single_instance.sh <tavrel binary>
set -euo pipefail
. "$(dirname "$0")/../support/x_session.sh"

BIN=$1
TITLE='^Tavrel - by Orlund$'
for tool in Xvfb xdotool openbox trayer xmessage; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

TMP=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$TMP"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- first copy:"; cat "$TMP/app.log" 2>/dev/null || true
  echo "--- second start:"; cat "$TMP/second.log" 2>/dev/null || true
  exit 1
}

x_session_prepare "$BIN"
x_session_desktop

# Another program's window, which holds the focus when the second start comes.
xmessage -name other -title other "another program" >/dev/null 2>&1 &
PIDS+=($!)
OTHER=$(timeout 10 xdotool search --sync --onlyvisible --name '^other$' | head -1)

start_first() {
  (cd "$TMP/app" && exec ./tavrel) >>"$TMP/app.log" 2>&1 &
  APP=$!
  PIDS+=($APP)
}

# The window manager's active window is the other program's.
focus_other() {
  xdotool windowactivate --sync "$OTHER" >/dev/null 2>&1 || true
  for _ in $(seq 50); do
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$OTHER" ] && return 0
    sleep 0.1
  done
  fail "could not give the focus to another window"
}

# Starts the program a second time; it must end by itself, successfully: status 0 comes only
# from a hand-over the first copy answered (a first copy runs on, one that does not answer ends
# with 1, and timeout ends a start that hangs with 124). How long it takes is a figure of
# bench/second_start_bench.sh.
second_start() {
  local rc=0
  (cd "$TMP/app" && timeout 10 ./tavrel) >>"$TMP/second.log" 2>&1 || rc=$?
  echo "second start ended with status $rc"
  [ "$rc" -eq 0 ] || fail "second start ended with status $rc"
}

# The first copy's window becomes the window manager's active window.
expect_first_active() {
  local win=""
  for _ in $(seq 50); do
    win=$(xdotool search --onlyvisible --name "$TITLE" 2>/dev/null | head -1 || true)
    if [ -n "$win" ] && [ "$(xdotool getactivewindow 2>/dev/null)" = "$win" ]; then
      break
    fi
    sleep 0.1
  done
  [ -n "$win" ] || fail "$1: the first copy's window is not shown"
  [ "$(xdotool getactivewindow)" = "$win" ] || fail "$1: the first copy's window is not active"
  [ "$(xdotool search --onlyvisible --name "$TITLE" | wc -l)" -eq 1 ] || fail "$1: more than one window"
  kill -0 "$APP" 2>/dev/null || fail "$1: the first copy ended"
}

# 1. The first copy's window sits behind another program's window.
echo '{}' >"$TMP/app/tavrel_config.json"
start_first
timeout 10 xdotool search --sync --onlyvisible --name "$TITLE" >/dev/null || fail "first window not shown"
sleep 0.5
focus_other
second_start
expect_first_active "window behind another"

# 2. The first copy is killed: its lock stays behind, and the next start takes it over. That copy
#    starts in the tray, and a second start brings it out of there.
FIRST=$APP
kill -9 "$FIRST"
wait "$FIRST" 2>/dev/null || true
[ -e "$TMP/app/tavrel.lock" ] || fail "no lock file left by the killed copy"
echo '{"start_minimized": true}' >"$TMP/app/tavrel_config.json"
start_first
for _ in $(seq 50); do
  [ "$(head -1 "$TMP/app/tavrel.lock" 2>/dev/null)" = "$APP" ] && break
  sleep 0.1
done
[ "$(head -1 "$TMP/app/tavrel.lock")" = "$APP" ] || fail "the stale lock was not taken over"
sleep 1.5
kill -0 "$APP" 2>/dev/null || fail "the start after the killed copy ended"
[ -z "$(xdotool search --onlyvisible --name "$TITLE" 2>/dev/null)" ] || fail "window shown although started in the tray"
focus_other
second_start
expect_first_active "window in the tray"

# 3. The copy is killed and its lock then names another computer (a USB stick carried over):
#    nobody holds it, so the next start takes it over instead of asking a copy that is not there.
FIRST=$APP
kill -9 "$FIRST"
wait "$FIRST" 2>/dev/null || true
printf '4242\ntavrel\nfar-away-pc\n' >"$TMP/app/tavrel.lock"
echo '{}' >"$TMP/app/tavrel_config.json"
start_first
for _ in $(seq 50); do
  [ "$(head -1 "$TMP/app/tavrel.lock" 2>/dev/null)" = "$APP" ] && break
  sleep 0.1
done
[ "$(head -1 "$TMP/app/tavrel.lock")" = "$APP" ] || fail "the lock of another computer was not taken over"
[ "$(stat -c %a "$TMP/app/tavrel.lock")" = 600 ] || fail "the lock is not private"
timeout 10 xdotool search --sync --onlyvisible --name "$TITLE" >/dev/null || fail "no window after taking over"
echo "second starts hand over to the first copy, also from the tray; a stale lock, also one of another computer, is taken over"
