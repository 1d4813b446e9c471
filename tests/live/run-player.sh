#!/usr/bin/env bash
# tests/live/run-player.sh: the show as a player, live in a window on a virtual display with a private sound server: Space pauses it, Page Down goes to the next scene, Escape still ends it.
#
# usage: run-player.sh CORVID_DEMO DATA_PARENT WORK_DIR PLAYER_PY
# The keys are X events (xdotool), as a viewer's would be. Everything started here is stopped by
# its id; every wait has a deadline.
set -euo pipefail
demo=$1 data=$2 work=$3 player=$4

source "$(dirname "$0")/rig.sh"
rig_need "live player" Xvfb pulseaudio pactl xdotool
rm -rf "$work"
mkdir -p "$work"
rig_start "$work"

# The stretch in virtual time at the window's rate, with its trace: the show's length and where
# each scene begins.
start env -C "$data" CORVID_HOST="monitor=headless capture=$work/virtual fps=60 noframes trace=$work/virtual.trace" \
  "$demo" >/dev/null
finish || { echo "live player: the capture failed"; exit 1; }
start python3 "$player" "$demo" "$data" "$work" "$work/virtual.trace"
finish
