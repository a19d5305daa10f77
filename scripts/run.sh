#!/usr/bin/env bash
# Installs what is missing, builds the development runner with the project BIOS, the guest
# test programs and the demo disc, and runs psx-run: scripts/run.sh [psx-run options]
# [PROGRAM.exe]. Without arguments it boots the demo disc headless for 600 frames and says
# where its screenshot, sound and memory cards went; scripts/run.sh --list-switches lists the
# PSX_ environment switches.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target corvane psx-run guest_programs demo_disc -- -j"${CORVANE_JOBS:-$(nproc)}" >/dev/null
if [ $# -gt 0 ]; then
  exec "$root/build/app/psx-run" "$@"
fi
out="$root/build/demo_run"
mkdir -p "$out"
status=0
"$root/build/app/psx-run" --max-cycles $((600 * 564480)) --screenshot "$out/screenshot.png" \
  --vram "$out/vram.png" --audio "$out/audio.wav" --memcard-dir "$out" \
  --disc "$root/build/demo_disc/demo.cue" || status=$?
echo "screenshot: $out/screenshot.png (VRAM: $out/vram.png)"
echo "audio: $out/audio.wav"
echo "memory cards: $out/card1.mcd, $out/card2.mcd"
# The demo runs until stopped: the frame limit (status 124) is its normal end here.
[ "$status" -eq 124 ] && status=0
exit "$status"
