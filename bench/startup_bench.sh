#!/usr/bin/env bash
# Tavrel against a bare Qt window (one text box) in the same run, under a private Xvfb with
# openbox: process start to viewable window at 1,000, 10,000 and 100,000 snippets, peak resident
# memory (and what it costs per snippet above the bare window), and idle CPU with the window
# active and with another window active.
# The runs of both programs alternate, so a busy machine slows both alike; compare the ratio.
# Usage: bench/startup_bench.sh [build-dir] [runs] [idle-seconds]
# SIZES="1000 10000" picks the numbers of snippets (10000 is needed for the idle figures); an
# idle time of 0 leaves the idle figures out. DATED_COPY=1 starts each run with a dated copy of
# the same data in the backup folder, as a user's start finds it (the start-up save compares
# with it).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs="${2:-5}"
idle_secs="${3:-20}"
sizes="${SIZES:-1000 10000 100000}"
bare="$build/bench/bare_window"
[ -x "$build/tavrel" ] || { echo "no $build/tavrel" >&2; exit 1; }
[ -x "$bare" ] || { echo "no $bare (cmake --build $build --target bare_window)" >&2; exit 1; }
# shellcheck source=bench/bench_session.sh
. "$here/bench_session.sh"
for n in $sizes; do python3 "$here/make_config.py" "$n" "$work/config_$n.json"; done

TAVREL_TITLE="Tavrel - by Orlund"
BARE_TITLE="Bare Qt window"

# Starts a program and waits until its window is viewable; sets PID and MS.
start_and_wait() {
  local title="$1"
  shift
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 &
  PID=$!
  until xwininfo -name "$title" 2>/dev/null | grep -q "IsViewable"; do sleep 0.005; done
  t1=$(date +%s%N)
  MS=$(((t1 - t0) / 1000000))
  CPU=$(($(cpu_ns "$PID") / 1000000))
}
stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
fresh_config() {
  rm -rf "$work/auto_backups" "$work"/tavrel_backup_latest.json "$work"/tavrel_config*.json
  cp "$work/config_$1.json" "$work/tavrel_config.json"
  if [ "${DATED_COPY:-0}" = 1 ]; then
    mkdir -p "$work/auto_backups" && chmod 700 "$work/auto_backups"
    cp "$work/config_$1.json" "$work/auto_backups/tavrel_backup_2026-01-01_00-00-00.json"
  fi
}
peak_mib() { awk '/VmHWM/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }
# CPU time of all threads in nanoseconds (finer than the clock ticks of /proc/PID/stat).
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{s += $1} END {print s}'; }
idle_pct() {
  local a b
  a=$(cpu_ns "$1")
  sleep "$idle_secs"
  b=$(cpu_ns "$1")
  python3 -c "print(f'{($b - $a) / 1e9 / $idle_secs * 100:.3f}')"
}
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
activate() { xdotool search --name "$1" windowactivate 2>/dev/null || true; }

declare -A T_MS B_MS T_MEM B_MEM T_CPU B_CPU
tavrel_pid=""
for n in $sizes; do
  T_MS[$n]="" B_MS[$n]="" T_MEM[$n]="" B_MEM[$n]="" T_CPU[$n]="" B_CPU[$n]=""
  for i in $(seq "$runs"); do
    start_and_wait "$BARE_TITLE" "$bare"
    B_MS[$n]+="$MS "
    B_CPU[$n]+="$CPU "
    sleep 1
    B_MEM[$n]+="$(peak_mib "$PID") "
    stop "$PID"

    fresh_config "$n"
    start_and_wait "$TAVREL_TITLE" "$work/tavrel"
    T_MS[$n]+="$MS "
    T_CPU[$n]+="$CPU "
    sleep 1.5  # the start-up save runs after the first paint; its peak counts too
    T_MEM[$n]+="$(peak_mib "$PID") "
    if [ "$n" = 10000 ] && [ "$i" = "$runs" ] && [ "$idle_secs" != 0 ]; then
      tavrel_pid=$PID
    else
      stop "$PID"
    fi
  done
done

# Idle: Tavrel with 10,000 snippets and the bare window, each once active (a focused text box
# with a blinking caret in both) and once beside another active window.
if [ -n "$tavrel_pid" ]; then
  activate "$TAVREL_TITLE"
  sleep 1
  T_IDLE_ACTIVE=$(idle_pct "$tavrel_pid")
  start_and_wait "$BARE_TITLE" "$bare"
  bare_pid=$PID
  activate "$BARE_TITLE"
  sleep 1
  B_IDLE_ACTIVE=$(idle_pct "$bare_pid")
  T_IDLE_OTHER=$(idle_pct "$tavrel_pid")
  activate "$TAVREL_TITLE"
  sleep 1
  B_IDLE_OTHER=$(idle_pct "$bare_pid")
  stop "$bare_pid"
  stop "$tavrel_pid"
fi

row() {  # label, tavrel, bare, unit
  python3 - "$@" <<'EOF'
import sys
label, t, b, unit = sys.argv[1:5]
t, b = float(t), float(b)
ratio = f"{t / b:.2f}" if b else "-"
d = 3 if unit == "%" else 1
print(f"| {label:<46} | {t:>9.{d}f} | {b:>9.{d}f} | {t - b:>+11.{d}f} | {ratio:>5} |")
EOF
}
echo
echo "Samples (ms), $runs runs each, alternating:"
for n in $sizes; do
  echo "  $n snippets: Tavrel ${T_MS[$n]}| bare ${B_MS[$n]}"
done
echo
printf '| %-46s |    Tavrel |      bare | Tavrel−bare | ratio |\n' "figure (medians of $runs runs; idle over ${idle_secs} s)"
echo "|------------------------------------------------|-----------|-----------|-------------|-------|"
for n in $sizes; do
  row "start → window viewable, $n snippets (ms)" \
    "$(echo "${T_MS[$n]}" | median)" "$(echo "${B_MS[$n]}" | median)" ms
done
for n in $sizes; do
  row "CPU time until viewable, $n snippets (ms)" \
    "$(echo "${T_CPU[$n]}" | median)" "$(echo "${B_CPU[$n]}" | median)" ms
done
for n in $sizes; do
  row "peak resident memory, $n snippets (MiB)" \
    "$(echo "${T_MEM[$n]}" | median)" "$(echo "${B_MEM[$n]}" | median)" MiB
done
if [ -n "$tavrel_pid" ]; then
  row "idle CPU, window active, 10000 (% of a core)" "$T_IDLE_ACTIVE" "$B_IDLE_ACTIVE" %
  row "idle CPU, other window active, 10000 (%)" "$T_IDLE_OTHER" "$B_IDLE_OTHER" %
fi
echo
echo "Peak resident memory above the bare window, per snippet (medians):"
for n in $sizes; do
  t=$(echo "${T_MEM[$n]}" | median)
  b=$(echo "${B_MEM[$n]}" | median)
  python3 -c "print(f'  {$n:>7} snippets: {($t - $b) * 1048576 / $n:8.0f} bytes')"
done
