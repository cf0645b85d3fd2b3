#!/usr/bin/env bash
# Process start to viewable main window, resident memory after start and idle CPU, with N snippets,
# under a private Xvfb (with openbox). Usage: bench/startup_bench.sh [build-dir] [snippets] [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
count="${2:-10000}"
runs="${3:-10}"
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$build/tavrel" "$work/tavrel"
export APPDATA="$work/appdata" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
display=":$((200 + RANDOM % 500))"
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
sleep 1
export DISPLAY="$display"
openbox >/dev/null 2>&1 &
sleep 0.5
python3 "$here/make_config.py" "$count" "$work/config.json"
times=()
for i in $(seq "$runs"); do
  cp "$work/config.json" "$work/tavrel_config.json"
  start=$(date +%s%N)
  "$work/tavrel" >/dev/null 2>&1 &
  pid=$!
  until xwininfo -name "Tavrel - by Orlund" 2>/dev/null | grep -q "IsViewable"; do sleep 0.005; done
  end=$(date +%s%N)
  times+=($(( (end - start) / 1000000 )))
  if [ "$i" = "$runs" ]; then
    sleep 2
    rss=$(awk '/VmRSS/ {print $2}' /proc/$pid/status)
    t0=$(awk '{print $14 + $15}' /proc/$pid/stat)
    sleep 10
    t1=$(awk '{print $14 + $15}' /proc/$pid/stat)
    hz=$(getconf CLK_TCK)
    echo "resident memory after start: $((rss / 1024)) MiB"
    echo "idle CPU over 10 s, window active (caret blinking): $(python3 -c "print(f'{($t1 - $t0) / $hz / 10 * 100:.3f} % of a core')")"
    # The usual case: the board sits beside the program the user works in.
    if [ -x "$build/bench/bare_window" ] && command -v xdotool >/dev/null; then
      "$build/bench/bare_window" >/dev/null 2>&1 &
      other=$!
      until xwininfo -name "Bare Qt window" 2>/dev/null | grep -q "IsViewable"; do sleep 0.05; done
      xdotool search --name "Bare Qt window" windowactivate 2>/dev/null || true
      sleep 1
      t0=$(awk '{print $14 + $15}' /proc/$pid/stat)
      sleep 30
      t1=$(awk '{print $14 + $15}' /proc/$pid/stat)
      kill "$other"; wait "$other" 2>/dev/null || true
      echo "idle CPU over 30 s, another window active: $(python3 -c "print(f'{($t1 - $t0) / $hz / 30 * 100:.3f} % of a core')")"
    fi
  fi
  kill "$pid"; wait "$pid" 2>/dev/null || true
done
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
if [ -x "$build/bench/bare_window" ]; then
  floor=()
  for i in $(seq "$runs"); do
    start=$(date +%s%N)
    "$build/bench/bare_window" >/dev/null 2>&1 &
    pid=$!
    until xwininfo -name "Bare Qt window" 2>/dev/null | grep -q "IsViewable"; do sleep 0.005; done
    end=$(date +%s%N)
    floor+=($(( (end - start) / 1000000 )))
    kill "$pid"; wait "$pid" 2>/dev/null || true
  done
  echo "bare Qt window, same machine and moment (ms): $(printf '%s\n' "${floor[@]}" | sort -n | tr '\n' ' ')"
  echo "bare median: $(printf '%s\n' "${floor[@]}" | median) ms"
fi
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
echo "start to viewable window with $count snippets (ms): $(echo $sorted)"
echo "median: $(printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}') ms"
