#!/usr/bin/env bash
# Installs what is missing, builds corvane with the project BIOS, the development runner and
# the demo disc, and starts corvane on the demo disc with its game configuration (the
# game.toml the build writes beside the disc): in a window when a display is
# available, else headless for a few seconds, ended by SIGTERM (its normal way out), then
# says where the run report is. scripts/run.sh [corvane options] passes further options to
# corvane; scripts/run.sh --psx-run [psx-run options] runs the development runner instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target corvane psx-run guest_programs demo_disc -- -j"${CORVANE_JOBS:-$(nproc)}" >/dev/null
if [ "${1:-}" = "--psx-run" ]; then
  shift
  exec "$root/build/app/psx-run" "$@"
fi
out="$root/build/demo_run"
mkdir -p "$out"
cd "$out"
corvane=("$root/build/app/corvane" --game "$root/build/demo_disc/game.toml" --disc "$root/build/demo_disc/demo.cue"
  --memcard-dir "$out" "$@")
status=0
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  "${corvane[@]}" || status=$?
else
  seconds=${CORVANE_RUN_SECONDS:-5}
  "${corvane[@]}" --headless &
  pid=$!
  sleep "$seconds"
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" || status=$?
fi
echo "run report: $out/psx_last_run_report.json"
echo "memory cards: $out/card1.mcd, $out/card2.mcd"
exit "$status"
