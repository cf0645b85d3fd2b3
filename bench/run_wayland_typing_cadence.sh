#!/usr/bin/env bash
# Runs the typing cadence benchmark of the Wayland backend under a headless sway of its own.
# Usage: bench/run_wayland_typing_cadence.sh [build folder] [runs]
set -euo pipefail
build=${1:-build}
exec "$build/bench/wayland_typing_cadence" "$build/tests/support/typing_target" "${2:-5}"
