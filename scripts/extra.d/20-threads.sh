#!/usr/bin/env bash
# The sound system's tests and a few seconds of the show in real time under ThreadSanitizer: on the
# silent device, on a private sound server's stream, and in a window whose X server goes away.
set -euo pipefail
jobs=$(nproc)
build=${1:-build}
dir=build-tsan
cmake -S . -B $dir -DCMAKE_BUILD_TYPE=Debug -DCORVID_SANITIZE=thread >/dev/null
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
# The show reads the plain build's data set; this build makes none of its own.
export CORVID_DATA="$(cd "$build" && pwd)/data"
# A real-time headless run with the silent device, ended by a scripted Escape after ~3 s of ticks.
CORVID_HOST="monitor=headless audio=none keys=esc@tick:210" ./$dir/corvid-demo >/dev/null

# The same on the stream of a private sound server; libpulse's own threads, which share its
# objects under the main loop's lock, are left to the suppression file (with the software GL driver's own threads behind the window below).
if ! command -v Xvfb >/dev/null || ! command -v pulseaudio >/dev/null; then
  echo "threads: no Xvfb or sound server, the runs on them are left out"
  exit 0
fi
work=$PWD/$dir/live
rm -rf "$work"
mkdir -p "$work"
source tests/live/rig.sh
rig_start "$work"
export TSAN_OPTIONS=$TSAN_OPTIONS:suppressions=$PWD/scripts/extra.d/libraries.tsan-suppressions
CORVID_HOST="monitor=headless keys=esc@tick:210" ./$dir/corvid-demo >/dev/null 2>"$work/stream.err" ||
  { cat "$work/stream.err"; exit 1; }
if grep -q "\[Sound\]" "$work/stream.err"; then
  echo "threads: the run did not play on the sound server's stream"; cat "$work/stream.err"; exit 1
fi
# The server killed 2 s into the show and started again a second later: the silent clock takes
# over, and a new stream takes over from it.
start env CORVID_HOST="monitor=headless keys=esc@tick:420" ./$dir/corvid-demo >/dev/null 2>"$work/outage.err"
sleep 2
kill -KILL "$pulse"
sleep 1
HOME=$runtime start "${server[@]}"
pids=("${pids[-1]}" "${pids[@]:0:${#pids[@]}-1}")  # the show stays last, for finish
finish || { cat "$work/outage.err"; exit 1; }
cat "$work/outage.err"
# The X server killed 2 s after the show's first frame, with the real-time WAV file: exit 3, and
# a whole file.
start env CORVID_HOST="monitor=window audio=wav:$work/live.wav trace=$work/display.trace" ./$dir/corvid-demo \
  >/dev/null 2>"$work/display.err"
for _ in $(seq 600); do [ -s "$work/display.trace" ] && break; sleep 0.1; done
sleep 2
kill "$xvfb"
rc=0
finish || rc=$?
cat "$work/display.err"
[ "$rc" = 3 ] || { echo "threads: the show whose display went away ended with $rc, not 3"; exit 1; }
size=$(stat -c %s "$work/live.wav")
riff=$(od -An -t u4 -j 4 -N 4 "$work/live.wav" | tr -d ' ')
[ "$riff" = $((size - 8)) ] || { echo "threads: live.wav is not whole ($riff + 8 bytes said, $size there)"; exit 1; }
echo "threads: display lost 2 s into the show: exit 3, live.wav whole ($size bytes)"
