#!/usr/bin/env bash
# Runs the typing cadence benchmark on a virtual X server of its own.
# Usage: bench/run_typing_cadence.sh [build folder] [runs]
set -euo pipefail
build=${1:-build}
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$build/bench/typing_cadence" "${2:-5}"
