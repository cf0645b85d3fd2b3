#!/usr/bin/env bash
# One Wine session for the Windows tests of a build tree: a virtual X server with openbox, a
# fresh Wine prefix, and a wineserver that stays up between the test programs.
#   wine_session.sh start <session folder>   (removes whatever an earlier session left there)
#   wine_session.sh stop <session folder>
set -euo pipefail
cmd=$1
dir=$2

stop() {
  if [ -f "$dir/session.env" ]; then
    # shellcheck disable=SC1091
    (. "$dir/session.env" && wineserver -k >/dev/null 2>&1) || true
  fi
  local f
  for f in openbox.pid xvfb.pid; do
    if [ -f "$dir/$f" ]; then
      kill "$(cat "$dir/$f")" 2>/dev/null || true
      rm -f "$dir/$f"
    fi
  done
}

case $cmd in
  start)
    stop
    rm -rf "$dir"
    mkdir -p "$dir"
    # Xvfb picks a free display and tells which; detached, so ctest does not wait for it.
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" \
      >"$dir/xvfb.log" 2>&1 </dev/null &
    echo $! >"$dir/xvfb.pid"
    for _ in $(seq 100); do
      [ -s "$dir/display" ] && break
      sleep 0.1
    done
    [ -s "$dir/display" ] || { echo "Xvfb did not start"; cat "$dir/xvfb.log"; exit 1; }
    cat >"$dir/session.env" <<ENV
export DISPLAY=:$(cat "$dir/display")
export WINEPREFIX=$dir/prefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="
ENV
    # shellcheck disable=SC1091
    . "$dir/session.env"
    setsid openbox >"$dir/openbox.log" 2>&1 </dev/null &
    echo $! >"$dir/openbox.pid"
    wine wineboot --init >"$dir/wineboot.log" 2>&1 </dev/null
    # Unmanaged windows: no 2 s wait for a window manager's answer per hidden window.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 </dev/null
    wineserver -w
    # From here on one wineserver serves every test program until the session stops.
    setsid wineserver -p >/dev/null 2>&1 </dev/null
    echo "Wine session on display $DISPLAY, prefix $WINEPREFIX"
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: $0 start|stop <folder>" >&2
    exit 2
    ;;
esac
