# Sourced by the start-up and idle benchmarks: a work folder with a copy of the program, its own
# data folders, and a private Xvfb with openbox, all gone again when the script ends.
# Needs $build (the build folder); sets $work and exports DISPLAY, APPDATA and XDG_RUNTIME_DIR.
work="$(mktemp -d)"
bench_cleanup() {
  local pids
  pids="$(jobs -p)"
  [ -n "$pids" ] && kill $pids 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap bench_cleanup EXIT
cp "$build/tavrel" "$work/tavrel"
export APPDATA="$work/appdata" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
display=":$((200 + RANDOM % 500))"
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
sleep 1
export DISPLAY="$display"
openbox >/dev/null 2>&1 &
sleep 0.5
