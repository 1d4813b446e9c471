#!/usr/bin/env bash
# tests/live/run-live.sh: plays the reference and then the show live on a virtual display and a private sound server, records both, and measures picture against sound.
#
# usage: run-live.sh CORVID_DEMO REFERENCE ANALYSE SCREEN_WATCH WORK_DIR DATA_PARENT [FAULTS_PY]
# Xvfb, a PulseAudio server with a null sink in a private runtime folder, ffmpeg recording the
# sink's monitor (-copyts: stamped by the wall clock, the sound laid out by its timestamps), and a
# second client reading the screen back every millisecond (screen_watch: each change stamped by
# the same clock when it is first seen). Each recording starts with the reference player, whose
# offset is taken off the show's; the show's trace says how its ticks went (ticks.py). Runs at the
# server's default latency and at 200 ms. Then the faults (faults.py) on the same display and
# server, about 90 s more.
# CORVID_LIVE_SERVER=pipewire: the same on PipeWire with WirePlumber and pipewire-pulse, its runs
# at the default quantum and at 8192 frames, and its own faults. Everything started here is
# stopped by its id.
set -euo pipefail
demo=$1 reference=$2 analyse=$3 watch=$4 work=$5 data=$6 faults=${7:-}
kind=${CORVID_LIVE_SERVER:-pulseaudio}
ticks=${CORVID_LIVE_TICKS:-2520}  # 36 s of the show
if [ "$kind" = pipewire ]; then
  latencies=${CORVID_LIVE_LATENCIES-"default 8192"}  # the quantum; empty: the faults alone
  tools="Xvfb pipewire wireplumber pipewire-pulse pw-metadata dbus-daemon pactl ffmpeg ffprobe"
else
  latencies=${CORVID_LIVE_LATENCIES-"default 200"}  # ms
  tools="Xvfb pulseaudio pactl ffmpeg ffprobe"
fi

source "$(dirname "$0")/rig.sh"
rig_need live $tools
rm -rf "$work"
mkdir -p "$work"
rig_start "$work" "$kind"

# What should be seen and heard: the same stretch in virtual time, five frames a tick.
fps=350
if [ -n "$latencies" ]; then
  start env -C "$data" CORVID_HOST="monitor=headless capture=$work/virtual fps=$fps keys=esc@tick:$ticks" "$demo" \
    >"$work/virtual.out"
  finish || { echo "live: the capture failed"; exit 1; }
  # A picture is 8 × 6 blocks of mean level, as the screen's reader takes them, with each frame's
  # time in showinfo's log.
  ffmpeg -nostdin -loglevel info -y -framerate $fps -i "$work/virtual/frames/%06d.png" -fps_mode passthrough \
    -vf scale=8:6:flags=area,format=gray,showinfo -f rawvideo "$work/virtual.blocks" 2>"$work/virtual.times"
  ffmpeg -nostdin -loglevel error -i "$work/virtual/audio.wav" -ac 1 -ar 44100 -f s16le "$work/virtual.s16"
fi

failed=0
for latency in $latencies; do
  rec="$work/rec-$latency"
  player_env=()
  recorder_env=()
  if [ "$kind" = pipewire ]; then
    rig_quantum "$latency"
    # The recorder asks for the players' latency (pipewire-pulse gives their 40 ms streams a
    # quantum of 10 ms, 441 frames; 882 bytes of the recorder's mono): at the default quantum
    # PipeWire sets the quantum from the smallest its streams ask for, and one that changes when a
    # player starts moves the recording's sound against its pictures (with 40 ms fragments a
    # second reference 30 s after the first read 30 ms later).
    recorder_env=(-fragment_size 882)
  elif [ "$latency" != default ]; then
    player_env=(PULSE_LATENCY_MSEC="$latency")
  fi
  start ffmpeg -nostdin -loglevel error -y \
    -thread_queue_size 1024 -f pulse "${recorder_env[@]}" -sample_rate 44100 -channels 1 -i live.monitor \
    -copyts -af aresample=async=1 -c:a pcm_s16le "$rec.nut"
  recorder=${pids[-1]}
  start "$watch" "$rec.watch" 200
  watcher=${pids[-1]}
  sleep 3  # the pulse input settles its timestamps in its first seconds
  start env "${player_env[@]}" timeout 60 "$reference"
  finish || { echo "live: the reference player failed"; exit 1; }
  sleep 1
  start env -C "$data" "${player_env[@]}" CORVID_HOST="monitor=window keys=esc@tick:$ticks trace=$rec.trace" timeout 120 "$demo" >"$rec.out"
  finish || { echo "live: the show failed"; cat "$rec.out"; exit 1; }
  sleep 1
  kill -INT "$watcher"
  finish || { echo "live: the screen was not read"; exit 1; }
  kill -INT "$recorder"
  finish || true
  ffmpeg -nostdin -loglevel error -i "$rec.nut" -map 0:a -af aresample=async=1:first_pts=0 -ac 1 -ar 44100 \
    -f s16le "$rec.s16"
  # The pictures' wall clock on the sound's time line, which starts with its first sample.
  origin=$(ffprobe -v error -select_streams a:0 -show_entries stream=start_time -of csv=p=0 "$rec.nut")
  awk -v origin="$origin" '{ sub(/pts_time:[0-9.]+/, sprintf("pts_time:%.6f", substr($3, 10) - origin)); print }' \
    "$rec.watch.times" >"$rec.times"
  echo "live: $kind, $([ "$kind" = pipewire ] && echo quantum || echo "server latency") $latency"
  "$analyse" --onsets "$rec.times" "$rec.watch.blocks" "$rec.s16" "$work/virtual.times" "$work/virtual.blocks" \
    "$work/virtual.s16" $fps || failed=1
  python3 "$(dirname "$0")/ticks.py" "$rec.trace" || failed=1
done
[ "$kind" = pipewire ] && rig_quantum default

# The faults, the X server's end last. Their stretch in virtual time first, with its ticks.
if [ -n "$faults" ] && [ "${CORVID_LIVE_FAULTS:-1}" != 0 ]; then
  start env -C "$data" CORVID_HOST="monitor=headless capture=$work/late fps=100 noframes trace=$work/late.trace" "$demo" \
    32 x 17 >/dev/null
  finish || { echo "live: the capture of the late stretch failed"; exit 1; }
  start python3 "$faults" "$demo" "$data" "$work" "$work/late.trace" "$pulse" "$xvfb" -- "${server[@]}"
  finish || failed=1
fi
exit $failed
