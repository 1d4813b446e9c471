#!/usr/bin/env python3
# tests/live/ticks.py: how the show's ticks went frame by frame in a live run (its trace): the share of frames whose ticks did not advance and the most ticks that one frame advanced.
#
# usage: ticks.py TRACE [MOST_STOOD_PERCENT MOST_TICKS]
# The first and last two seconds (at 60 frames a second) are left out: the start waits for the
# first sample heard, the end for the Escape. Exit 1 when a limit is passed.
import sys


def main():
    with open(sys.argv[1]) as f:
        ticks = [int(line.split()[9]) for line in f if line.startswith("scene ")]
    ticks = ticks[120:-120]
    steps = [b - a for a, b in zip(ticks, ticks[1:])]
    if len(steps) < 300:
        print("live: the trace is too short (%d frames)" % len(steps))
        return 1
    stood = 100.0 * sum(1 for s in steps if s <= 0) / len(steps)
    most = max(steps)
    limit_stood = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    limit_most = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    print("live: ticks: %.1f %% of %d frames without a tick, at most %d ticks in one frame (limits %.0f %%, %d)"
          % (stood, len(steps), most, limit_stood, limit_most))
    return 0 if stood <= limit_stood and most <= limit_most else 1


if __name__ == "__main__":
    sys.exit(main())
