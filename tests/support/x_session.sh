# Sourced by the tests that run the real program on an X server of their own. The caller sets
# TMP (a fresh folder), PIDS (an array, killed by its cleanup) and fail().

# A private home, runtime folder and copy of the program ($1) under $TMP/app; Qt on X11.
x_session_prepare() {
  mkdir -p "$TMP/app" "$TMP/home" "$TMP/runtime"
  chmod 700 "$TMP/runtime"
  cp "$1" "$TMP/app/tavrel"
  export HOME="$TMP/home" APPDATA="$TMP/appdata" XDG_CONFIG_HOME="$TMP/home/.config"
  export XDG_DATA_HOME="$TMP/home/.local/share" XDG_CACHE_HOME="$TMP/home/.cache"
  export XDG_RUNTIME_DIR="$TMP/runtime" QT_QPA_PLATFORM=xcb
  # Without a session bus Qt uses the X11 tray protocol that trayer speaks.
  unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
}

# Xvfb with openbox and a trayer tray at the top right; DISPLAY is set for what follows.
x_session_desktop() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$TMP/display" 2>"$TMP/xvfb.log" &
  PIDS+=($!)
  for _ in $(seq 50); do [ -s "$TMP/display" ] && break; sleep 0.1; done
  [ -s "$TMP/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -1 "$TMP/display")"
  openbox >"$TMP/wm.log" 2>&1 &
  PIDS+=($!)
  sleep 0.5
  trayer --edge top --align right --widthtype request --height 32 >"$TMP/trayer.log" 2>&1 &
  PIDS+=($!)
  timeout 10 xdotool search --sync --name '^panel$' >/dev/null || fail "trayer did not start"
}
