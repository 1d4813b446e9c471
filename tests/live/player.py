#!/usr/bin/env python3
# tests/live/player.py: the player's keys live in the window, on the live test's Xvfb and private sound server; each run says its figure.
#
# usage: player.py DEMO DATA_PARENT WORK VIRTUAL_TRACE
# VIRTUAL_TRACE is the whole show in virtual time at 60 fps (its length, its scenes). The keys go
# to the window as X events. Every process started here is stopped by its id; every wait has a
# deadline. Exit 1 when a run misses its figure.
import os
import subprocess
import sys
import time

FPS = 60
PAUSE = 3.0


def log(line):
    print("live player: " + line, flush=True)


def lines(path):
    try:
        with open(path) as f:
            return [l.split() for l in f.read().split("\n")[:-1]]
    except OSError:
        return []


class Show:
    """The show in the window from a moment, its trace read every 20 ms: (seconds since the first frame, line)."""

    def __init__(self, demo, data, work, name, host):
        self.trace = os.path.join(work, name + ".trace")
        self.out = os.path.join(work, name + ".out")
        e = dict(os.environ)
        e["CORVID_HOST"] = "monitor=window trace=" + self.trace + " " + host
        self.outFile = open(self.out, "w")
        self.proc = subprocess.Popen([demo], cwd=data, env=e, stdout=self.outFile, stderr=subprocess.STDOUT)
        self.seen = []  # (time, number of lines)
        self.first = None
        self.code = None
        self.ended = None

    def poll(self):
        n = len(lines(self.trace))
        now = time.monotonic()
        if n and self.first is None:
            self.first = now
        self.seen.append((now, n))
        if self.code is None:
            self.code = self.proc.poll()
            if self.code is not None:
                self.ended = now
        return n

    def wait_lines(self, count, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and self.poll() < count and self.code is None:
            time.sleep(0.02)
        return self.poll() >= count

    def watch(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and self.code is None:
            self.poll()
            time.sleep(0.02)

    def stop(self, seconds):
        self.watch(seconds)
        if self.code is None:
            self.proc.kill()
            self.proc.wait()
            log("the show did not end in time, killed")
        self.outFile.close()

    def key(self, name):
        # The window is centred on the screen; without a window manager the keys go where the pointer is.
        subprocess.run(["xdotool", "mousemove", "320", "240", "key", name], check=True, timeout=10)


def streams():
    """The playback streams the sound server has now, and how many of them are corked."""
    out = subprocess.run(["pactl", "list", "sink-inputs"], capture_output=True, text=True, timeout=10).stdout
    said = [l.split(":", 1)[1].strip() for l in out.split("\n") if l.strip().startswith("Corked:")]
    return len(said), said.count("yes")


def main():
    demo, data, work, virtual = sys.argv[1:5]
    whole = lines(virtual)
    length = len(whole) / FPS
    failed = False

    def check(ok, what):
        nonlocal failed
        log(("ok: " if ok else "FAILED: ") + what)
        failed |= not ok

    # Space, 3 s, Space: the trace stands meanwhile and goes on where it stood, the show's stream
    # is corked meanwhile (the server plays nothing of it) and goes on at once, and the show is
    # longer by the time its ticks stood and no more: the pause, and the short wait until the
    # music is heard again.
    start_at = 100
    show = Show(demo, data, work, "pause", "from=%d" % start_at)
    show.wait_lines(1, 15)
    show.watch(3)
    playing = streams()
    show.key("space")
    pressed = time.monotonic()
    show.watch(PAUSE / 2)
    paused = streams()
    show.watch(PAUSE / 2)
    show.key("space")
    resumed = time.monotonic()
    show.watch(1)
    after = streams()
    show.stop(length - start_at + PAUSE + 10)
    trace = lines(show.trace)
    check(show.code == 0, "the show ended by itself (exit %s)" % show.code)
    check(playing[0] == 1 and playing[1] == 0 and paused == (1, 1) and after == (1, 0),
          "the show's stream plays, is corked while paused and plays again (streams, corked: %s, %s, %s)" %
          (playing, paused, after))
    stood = [n for (t, n) in show.seen if pressed + 0.3 < t < resumed - 0.05]
    check(bool(stood) and max(stood) - min(stood) == 0, "the trace stands during the pause (%s lines then)" %
          (max(stood) - min(stood) if stood else "no"))
    jumps = [int(b[9]) - int(a[9]) for a, b in zip(trace, trace[1:]) if a[1] == b[1] and a[3] == b[3]]
    biggest = max(jumps) if jumps else 99
    check(0 <= biggest <= 3, "the scene's ticks go on without a jump (at most %d a frame)" % biggest)

    def appeared(index):  # when line `index` was first seen
        return next((t for (t, n) in show.seen if n > index), None)

    moves = [i for i in range(1, len(trace)) if trace[i][13] != trace[i - 1][13]]  # the cycle ticks: no scene resets them here
    held = max((n for (t, n) in show.seen if t <= resumed), default=0)  # the lines up to the pause's end
    # The first frame after the pause may still show ticks that came just before it.
    again = next((i for i in moves if i > held + 1), None)
    if moves and again is not None and show.ended:
        played = show.ended - appeared(moves[0]) - (appeared(again) - pressed)
        check(abs(played - (length - start_at)) < 0.3, "ticks moving for %.2f s, the rest of the show %.2f s" %
              (played, length - start_at))
        check(appeared(again) - resumed < 0.3, "heard again %.2f s after Space" % (appeared(again) - resumed))
    else:
        check(False, "the ticks moved before and after the pause")

    # Page Down in scene 12: the next frame seen is scene 13's first; Escape still ends the show
    # with its farewell.
    show = Show(demo, data, work, "next", "from=85")
    show.wait_lines(1, 15)
    show.watch(1.5)
    show.key("Next")
    show.watch(1.5)
    show.key("Escape")
    show.stop(10)
    trace = lines(show.trace)
    scenes = [int(l[1]) for l in trace]
    first13 = scenes.index(13) if 13 in scenes else -1
    check(first13 > 0 and scenes[first13 - 1] == 12, "Page Down goes from scene 12 to scene 13")
    if first13 > 0:
        line = trace[first13]
        virtual_first = next(l for l in whole if l[1] == "13")
        check(int(line[9]) <= 2 and line[5] == "18" and int(line[7]) <= 1,
              "at its first frame: pos %s row %s t %s (in virtual time: pos %s row %s t %s)" %
              (line[5], line[7], line[9], virtual_first[5], virtual_first[7], virtual_first[9]))
    with open(show.out) as f:
        said = f.read()
    check(show.code == 0 and "demo over." in said, "Escape ends the show with its farewell (exit %s)" % show.code)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
