#!/usr/bin/env bash
# The keyboard way in, with the real program on its own X server with a window manager: a text
# box of another process has the focus, the summon key comes as real key events (XTest), the
# palette becomes the active window, a few letters and Enter type the snippet into the text box
# and the palette is gone; the same with Num Lock and with Caps Lock on. "--run" types a snippet
# by name into the window in front and ends with 0, or fails with the reason; "--help" and
# "--version" need no display.
# Usage: palette_x11.sh <tavrel binary> <typing_target binary>
set -euo pipefail
. "$(dirname "$0")/../support/x_session.sh"

BIN=$1
RECEIVER_BIN=$2
for tool in Xvfb xdotool openbox trayer; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

TMP=$(mktemp -d)
PIDS=()
cleanup() {
  exec 5>&- 2>/dev/null || true
  for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$TMP"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- program:"; cat "$TMP/app.log" 2>/dev/null || true
  exit 1
}

# ---- no display needed for help and version
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$BIN" --help) || fail "--help ended with $?"
grep -q -- '--palette' <<<"$out" || fail "--help does not name --palette: $out"
grep -q -- '--run' <<<"$out" || fail "--help does not name --run"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$BIN" --version) || fail "--version ended with $?"
grep -q '^Tavrel [0-9]' <<<"$out" || fail "--version printed: $out"
rc=0
env -u DISPLAY "$BIN" --run $'bad\nname' >/dev/null 2>"$TMP/err" || rc=$?
[ "$rc" -ne 0 ] || fail "a name with a line break was accepted"

x_session_prepare "$BIN"
x_session_desktop

cat >"$TMP/app/tavrel_config.json" <<'JSON'
{"start_minimized": true,
 "categories": [
  {"name": "Work", "mode": "autopaste", "sort_mode": "manual", "snippets": [
    {"label": "Greeting", "text": "Hello from the palette"},
    {"label": "Address", "text": "42 Quay Street, Harbour Town"},
    {"label": "Twice", "text": "first of two"},
    {"label": "Twice", "text": "second of two"}]},
  {"name": "Notes", "mode": "autopaste", "sort_mode": "manual", "snippets": [
    {"label": "Signature", "text": "Kind regards, Ana"}]}]}
JSON

# The receiver: another process's text box, driven through a pipe.
mkfifo "$TMP/receiver.in"
"$RECEIVER_BIN" receiver "$TMP/received.txt" <"$TMP/receiver.in" >"$TMP/receiver.out" 2>&1 &
PIDS+=($!)
exec 5>"$TMP/receiver.in"
for _ in $(seq 100); do grep -q ready "$TMP/receiver.out" && break; sleep 0.1; done
RECEIVER=""
for _ in $(seq 100); do
  RECEIVER=$(xdotool search --onlyvisible --name '^receiver$' 2>/dev/null | head -1) || true
  [ -n "$RECEIVER" ] && break
  sleep 0.1
done
[ -n "$RECEIVER" ] || fail "the receiver did not appear"

receiver_says() {  # command, answer
  local before
  before=$(grep -c "$2" "$TMP/receiver.out" || true)
  echo "$1" >&5
  for _ in $(seq 100); do
    [ "$(grep -c "$2" "$TMP/receiver.out" || true)" -gt "$before" ] && return 0
    sleep 0.05
  done
  fail "the receiver did not answer $1"
}
received() {
  receiver_says dump dumped
  cat "$TMP/received.txt"
}
expect_received() {
  local got=""
  for _ in $(seq 50); do
    got=$(received)
    [ "$got" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the receiver holds '$got', not '$1'"
}
focus_receiver() {
  receiver_says clear cleared
  xdotool windowactivate --sync "$RECEIVER" >/dev/null 2>&1 || true
  for _ in $(seq 50); do
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$RECEIVER" ] && return 0
    sleep 0.1
  done
  fail "could not give the focus to the receiver"
}
active_name() { xdotool getactivewindow getwindowname 2>/dev/null || true; }
palette_shown() { xdotool search --onlyvisible --name '^Run Snippet - Tavrel$' >/dev/null 2>&1; }

(cd "$TMP/app" && exec ./tavrel) >>"$TMP/app.log" 2>&1 &
APP=$!
PIDS+=($APP)
# (xdotool's search fails now and then when a window goes away under it: asked again.)
started=""
for _ in $(seq 150); do
  xdotool search --name '^Tavrel - by Orlund$' >/dev/null 2>&1 && { started=1; break; }
  sleep 0.1
done
[ -n "$started" ] || fail "Tavrel did not start"
sleep 1

# ---- the summon key, a query, Enter: into the receiver, in every lock state
summon_and_run() {  # lock key or "none", query, expected text
  focus_receiver
  [ "$1" = none ] || xdotool key "$1"
  xdotool key ctrl+alt+space
  local ok=""
  for _ in $(seq 50); do
    [ "$(active_name)" = "Run Snippet - Tavrel" ] && { ok=1; break; }
    sleep 0.1
  done
  [ -n "$ok" ] || fail "[$1] the palette is not the active window (active: $(active_name))"
  xdotool type --delay 30 "$2"
  sleep 0.2
  xdotool key Return
  expect_received "$3"
  palette_shown && fail "[$1] the palette is still shown after the run"
  [ "$1" = none ] || xdotool key "$1"
  return 0
}
summon_and_run none "addr" "42 Quay Street, Harbour Town"
summon_and_run Num_Lock "kind reg" "Kind regards, Ana"
summon_and_run Caps_Lock "greet" "Hello from the palette"

# Escape closes it, and nothing is typed.
focus_receiver
xdotool key ctrl+alt+space
for _ in $(seq 50); do palette_shown && break; sleep 0.1; done
palette_shown || fail "the palette did not open for Escape"
xdotool key Escape
for _ in $(seq 50); do palette_shown || break; sleep 0.1; done
palette_shown && fail "Escape did not close the palette"
[ -z "$(received)" ] || fail "Escape typed something"

# ---- --run by name, into the window in front
focus_receiver
sleep 0.3
rc=0
(cd "$TMP/app" && timeout 30 ./tavrel --run "Work/Address") 2>"$TMP/run.err" || rc=$?
[ "$rc" -eq 0 ] || fail "--run ended with $rc: $(cat "$TMP/run.err")"
expect_received "42 Quay Street, Harbour Town"

# A label that is there twice: the first in display order.
focus_receiver
sleep 0.3
(cd "$TMP/app" && timeout 30 ./tavrel --run "Work/Twice") 2>"$TMP/run.err" || fail "--run Twice failed"
expect_received "first of two"

# An unknown snippet: not run, a status other than 0 and the reason.
focus_receiver
rc=0
(cd "$TMP/app" && timeout 30 ./tavrel --run "Work/Nothing here") 2>"$TMP/run.err" || rc=$?
[ "$rc" -ne 0 ] || fail "--run of an unknown snippet ended with 0"
grep -q '^No such snippet: Work/Nothing here$' "$TMP/run.err" || fail "stderr: $(cat "$TMP/run.err")"
[ -z "$(received)" ] || fail "an unknown snippet typed something"

# ---- --palette opens the palette of the running copy
focus_receiver
(cd "$TMP/app" && timeout 10 ./tavrel --palette) || fail "--palette failed"
for _ in $(seq 50); do [ "$(active_name)" = "Run Snippet - Tavrel" ] && break; sleep 0.1; done
[ "$(active_name)" = "Run Snippet - Tavrel" ] || fail "--palette: the palette is not active"
xdotool key Escape

# ---- --run with no copy running: one is started, and the run goes into the window in front
kill "$APP"
wait "$APP" 2>/dev/null || true
focus_receiver
rc=0
(cd "$TMP/app" && timeout 40 ./tavrel --run "Notes/Signature") 2>"$TMP/run.err" || rc=$?
[ "$rc" -eq 0 ] || fail "--run with no copy running ended with $rc: $(cat "$TMP/run.err")"
expect_received "Kind regards, Ana"
for p in $(pgrep -x tavrel); do
  [ "$(readlink "/proc/$p/cwd")" = "$TMP/app" ] && PIDS+=("$p")
done

echo "palette: all passed"
