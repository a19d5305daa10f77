#!/usr/bin/env bash
# Builds one fuzz target with clang + libFuzzer + ASan and runs it:
#   scripts/fuzz.sh NAME [SECONDS]
# New inputs go to build-fuzz/corpus/NAME; the seeds in fuzz/corpus/NAME are read too, and the
# dictionary fuzz/NAME.dict when there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=$1
secs=${2:-120}
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_LIBFUZZER=ON -DCORVANE_BENCH=OFF >/dev/null
cmake --build "$root/build-fuzz" --target "fuzz_$name"
mkdir -p "$root/build-fuzz/corpus/$name"
seeds="$root/fuzz/corpus/$name"
[ -d "$seeds" ] || seeds=""
# A dictionary of the format's words, fuzz/NAME.dict, is used when there is one.
dict=()
[ -f "$root/fuzz/$name.dict" ] && dict=(-dict="$root/fuzz/$name.dict")
# close_fd_mask=2 silences the targets' own messages; libFuzzer and the sanitizers keep a copy
# of stderr for their statistics and crash reports.
"$root/build-fuzz/fuzz/fuzz_$name" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=2 \
  "${dict[@]}" "$root/build-fuzz/corpus/$name" $seeds
