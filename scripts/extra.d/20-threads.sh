#!/usr/bin/env bash
# The sound system's tests and a few seconds of the show in real time under ThreadSanitizer.
set -euo pipefail
jobs=$(nproc)
dir=build-tsan
cmake -S . -B $dir -DCMAKE_BUILD_TYPE=Debug -DCORVID_SANITIZE=thread -DCORVID_DATA_DIR="$PWD/data" >/dev/null
targets=(corvid-demo)
[ -d tests/sound ] && targets+=(test_sound)
[ -d tests/spine ] && targets+=(test_spine)
cmake --build $dir -j"$jobs" --target "${targets[@]}"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
if [ -d tests/sound ]; then
  ./$dir/tests/sound/test_sound; fi
# The tick counters with resets from another thread.
if [ -d tests/spine ]; then
  ./$dir/tests/spine/test_spine --gtest_filter='Ticks.*'; fi
# A real-time headless run with the silent device, ended by a scripted Escape after ~3 s of ticks.
CORVID_HOST="monitor=headless audio=none keys=esc@tick:210" ./$dir/corvid-demo >/dev/null
