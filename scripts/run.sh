#!/usr/bin/env bash
# Installs what is missing, builds the development runner with the project BIOS and the
# guest test programs, and runs one PS-X EXE on it: scripts/run.sh [--max-cycles N] [PROGRAM.exe]
# (without a program, the hello test program); scripts/run.sh --list-switches lists the PSX_
# environment switches.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target corvane psx-run guest_programs -- -j"${CORVANE_JOBS:-$(nproc)}" >/dev/null
if [ $# -eq 0 ]; then
  set -- "$root/build/guest/hello.exe"
fi
exec "$root/build/app/psx-run" "$@"
