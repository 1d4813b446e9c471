#!/usr/bin/env python3
# tests/live/faults.py: the show live through faults of its sound server and display, on the live test's Xvfb and private sound server; each run says its figure.
#
# usage: faults.py DEMO DATA_PARENT WORK VIRTUAL_TRACE PULSE_PID XVFB_PID -- PULSE-COMMAND...
# The show starts at a late position (its last five, about 31 s) so that a whole run stays short.
# With CORVID_LIVE_SERVER=pipewire PULSE_PID is pipewire-pulse's and the runs are the server's
# faults alone: stopped before the start, stopped mid-show, and started after the show.
# VIRTUAL_TRACE is the same stretch in virtual time (fps=100): for each scene, position and row,
# the tick counts at which it is heard. Every process started here is stopped by its id; every
# wait has a deadline. Exit 1 when a run misses its figure.
import os
import signal as signals
import subprocess
import sys
import time

START = ["32", "x", "17"]


def log(line):
    print("live: " + line, flush=True)


def read_virtual(path):
    rows = {}
    with open(path) as f:
        for line in f:
            w = line.split()
            key = (w[1], w[3], w[5], w[7])  # scene, loop, pos, row
            t = int(w[9])
            lo, hi = rows.get(key, (t, t))
            rows[key] = (min(lo, t), max(hi, t))
    return rows


def last_line(path):
    try:
        with open(path, "rb") as f:
            f.seek(0, os.SEEK_END)
            size = f.tell()
            f.seek(max(0, size - 512))
            lines = f.read().split(b"\n")
    except OSError:
        return None
    return lines[-2].decode() if len(lines) >= 2 else None


class Show:
    """The show in the window, its trace watched every 50 ms: (seconds since its start, line)."""

    def __init__(self, demo, data, work, name, host, env=None):
        self.trace = os.path.join(work, name + ".trace")
        self.err = os.path.join(work, name + ".err")
        if os.path.exists(self.trace):
            os.remove(self.trace)
        e = dict(os.environ)
        e.update(env or {})
        e["CORVID_HOST"] = "monitor=window trace=" + self.trace + " " + host
        self.errFile = open(self.err, "w")
        self.start = time.monotonic()
        self.proc = subprocess.Popen([demo] + START, cwd=data, env=e, stdout=subprocess.DEVNULL, stderr=self.errFile)
        self.samples = []
        self.first = None
        self.code = None

    def now(self):
        return time.monotonic() - self.start

    def watch(self, until):
        """Samples the trace until `until` seconds from the start or the end of the show."""
        while self.now() < until and self.code is None:
            line = last_line(self.trace)
            if line:
                if self.first is None:
                    self.first = self.now()
                self.samples.append((self.now(), line.split()))
            self.code = self.proc.poll()
            time.sleep(0.05)
        self.ended = self.now()

    def finish(self, deadline):
        self.watch(deadline)
        if self.code is None:
            self.proc.kill()
            self.proc.wait()
            self.code = "killed at the deadline"
        self.errFile.close()
        with open(self.trace + ".seen", "w") as f:
            for t, w in self.samples:
                f.write("%.3f %s\n" % (t, " ".join(w)))
        with open(self.err) as f:
            self.errors = f.read()
        for line in self.errors.splitlines():
            log("  " + line)

    def music(self, frm, to):
        """(time, position, row, ticks, key) of the samples between the two moments."""
        return [(t, int(w[5]), int(w[7]), int(w[9]), (w[1], w[3], w[5], w[7])) for t, w in self.samples if frm <= t <= to]


def signal(pid, sig):
    """Sends a signal; False when the process is already gone."""
    try:
        os.kill(pid, sig)
        return True
    except ProcessLookupError:
        return False


def alive(pid):
    """The process runs (a dead child its parent has not reaped yet counts as gone)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except (OSError, IndexError):
        return False


def tick_gap(rows, samples):
    """The largest distance of a sample's ticks from the ticks at which its row is heard."""
    worst = 0
    counted = 0
    for _, _, _, t, key in samples:
        if key not in rows:
            continue
        lo, hi = rows[key]
        worst = max(worst, lo - t, t - hi, 0)
        counted += 1
    return worst, counted


def in_step_after(show, rows, what, window, when):
    """A fault from 3 to 6 s: the ticks' distance from the heard row's before and from 7 s on."""
    before, _ = tick_gap(rows, show.music(1.5, 3.0))
    gap, counted = tick_gap(rows, show.music(7.0, show.ended))
    seen = show.music(*window)
    ticks = "%d -> %d" % (seen[0][3], seen[-1][3]) if seen else "?"
    log("fault: %s 3-6 s: the ticks %d from the heard row's before; ticks %s %s; afterwards %d (%d frames), exit %s"
        % (what, before, ticks, when, gap, counted, show.code))
    return show.code == 0 and counted > 20 and gap <= 2


def ticks_stood(samples):
    """The longest time the ticks (and so the pictures) stood still."""
    longest = 0.0
    since = None
    for t, _, _, ticks, _ in samples:
        if since is None or ticks != since[1]:
            since = (t, ticks)
        longest = max(longest, t - since[0])
    return longest


def moving(samples, every):
    """The longest time the position and row stood still, over samples `every` seconds apart."""
    longest = 0.0
    since = None
    for t, pos, row, _, _ in samples:
        if since is None or (pos, row) != since[1]:
            since = (t, (pos, row))
        longest = max(longest, t - since[0])
    return longest


def main():
    sep = sys.argv.index("--")
    demo, data, work, virtual, pulse_pid, xvfb_pid = sys.argv[1:sep]
    pulse_cmd = sys.argv[sep + 1:]
    pulse_pid, xvfb_pid = int(pulse_pid), int(xvfb_pid)
    rows = read_virtual(virtual)
    # The stretch's length in virtual time: its frames at 100 a second.
    with open(virtual) as f:
        length = sum(1 for _ in f) / 100.0
    failed = []
    checks = []
    started = []  # sound servers started here

    def check(ok, what):
        log(("  ok: " if ok else "  FAILED: ") + what)
        checks.append(what)
        if not ok:
            failed.append(what)

    def server_answers(deadline):
        until = time.monotonic() + deadline
        while time.monotonic() < until:
            try:
                if subprocess.run(["pactl", "info"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  timeout=5).returncode == 0:
                    return True
            except subprocess.TimeoutExpired:
                pass
            time.sleep(0.1)
        return False

    pipewire = os.environ.get("CORVID_LIVE_SERVER") == "pipewire"
    only = os.environ.get("CORVID_LIVE_FAULT_ONLY", "")  # some of the runs, by name
    if not only:
        only = ("stopped-server,hung-server,late-server,pipewire-alone" if pipewire else
                "stopped-server,suspended-sink,stopped-show,killed-server,lost-display")

    def want(name):
        return not only or name in only.split(",")

    def server_log():
        return open(os.path.join(work, "restarted-server.log"), "a")

    back = "the sound server is back"

    def restart_server():
        server = subprocess.Popen(pulse_cmd, env=dict(os.environ, HOME=os.environ["XDG_RUNTIME_DIR"]),
                                  stderr=server_log())
        started.append(server)
        return server.pid

    try:
        if want("stopped-server"):
            # 1. The server stopped before the show starts and continued 4 s in: the show plays
            # on in silence, and on the server once it answers.
            signal(pulse_pid, signals.SIGSTOP)
            show = Show(demo, data, work, "fault-stopped-server", "keys=esc@tick:700")
            show.watch(4.0)
            signal(pulse_pid, signals.SIGCONT)
            show.finish(30)
            samples = show.music(0, show.ended)
            first = show.first if show.first is not None else float("inf")
            log("fault: server stopped before the start, continued at 4 s: first frame at %.2f s, exit %s, the position "
                "stood at most %.2f s, the ticks %.2f s" % (first, show.code, moving(samples[1:], 0.05), ticks_stood(samples[1:])))
            check(first <= 4.0, "the first frame within 4 s")
            check(show.code == 0 and moving(samples[1:], 0.05) < 0.5, "the show plays on in silence (exit 0, the position moving)")
            check(back in show.errors, "the music comes back on the server")

        if want("hung-server"):
            # The server stopped for 6 s, 8 s into the show: the pictures go on after 2 s, with
            # one line, and the music comes back on the server.
            show = Show(demo, data, work, "fault-hung-server", "keys=esc@tick:1400")
            show.watch(8.0)
            signal(pulse_pid, signals.SIGSTOP)
            show.watch(14.0)
            signal(pulse_pid, signals.SIGCONT)
            # The server itself may die of the stop (pipewire-pulse 0.3.65 has crashed after its
            # SIGCONT under load): that is the server's fault, not the show's. It is started again
            # at once, and the show, which tries every second, should find it.
            crashed = None
            while show.code is None and show.now() < 40:
                show.watch(show.now() + 0.2)
                if crashed is None and not alive(pulse_pid):
                    crashed = show.now()
                    log("fault: the sound server itself died %.1f s into the show, after it was continued (a fault of "
                        "the server, not the show's); started again" % crashed)
                    pulse_pid = restart_server()
            show.finish(40)
            stood = ticks_stood(show.music(7.5, show.ended))
            gone = show.errors.count("does not answer")
            log("fault: server stopped 8-14 s: exit %s, the pictures stood at most %.2f s, %d line(s) that it does not answer"
                % (show.code, stood, gone))
            check(show.code == 0, "the show ends by itself (exit 0)")
            check(stood <= 2.5, "the pictures stand at most 2.5 s")
            check(gone == 1, "one line")
            if crashed is None:
                check(back in show.errors, "the music back on the server")
            else:
                # Back on the restarted server: after the line of the stream it lost.
                lost = max(show.errors.rfind("has failed"), show.errors.rfind("is gone"))
                if back in show.errors[lost:] or show.ended - crashed >= 3.0:
                    check(back in show.errors[lost:], "the music back on the restarted server")
                else:
                    log("  skipped: the music back on the server (it crashed %.1f s in, %.1f s before the show's end)"
                        % (crashed, show.ended - crashed))

        if want("late-server"):
            signal(pulse_pid, signals.SIGTERM)
            until = time.monotonic() + 10
            while server_answers(0.2) and time.monotonic() < until:
                time.sleep(0.1)
        if want("late-server") and want("pipewire-alone"):
            # PipeWire without its PulseAudio server: SDL2's PipeWire driver plays the music.
            show = Show(demo, data, work, "fault-pipewire-alone", "keys=esc@tick:560")
            show.finish(30)
            log("fault: PipeWire without pipewire-pulse: exit %s, %d line(s)" % (show.code, len(show.errors.splitlines())))
            check(show.code == 0 and show.errors == "", "the music plays through SDL2's PipeWire driver, without a line")
        if want("late-server"):
            # The server started 6 s after the show (SDL2 kept to ALSA, which has no device):
            # the music joins the server.
            show = Show(demo, data, work, "fault-late-server", "keys=esc@tick:1050", {"SDL_AUDIODRIVER": "alsa"})
            show.watch(6.0)
            pulse_pid = restart_server()
            server_answers(10)
            show.finish(40)
            stood = ticks_stood(show.music(0.5, show.ended))
            log("fault: server started 6 s after the show: exit %s, the ticks stood at most %.2f s" % (show.code, stood))
            check(show.code == 0 and stood < 0.5, "the show plays on (exit 0, the ticks moving)")
            check(back in show.errors, "the music joins the server")

        if want("suspended-sink"):
            # 2. The sink suspended for 3 s, 3 s into the show.
            show = Show(demo, data, work, "fault-suspended-sink", "keys=esc@tick:630")
            show.watch(3.0)
            subprocess.run(["pactl", "suspend-sink", "live", "1"], timeout=10)
            show.watch(6.0)
            subprocess.run(["pactl", "suspend-sink", "live", "0"], timeout=10)
            show.finish(40)
            check(in_step_after(show, rows, "sink suspended", (3.2, 5.8), "while suspended"),
                  "after the suspension the ticks and the heard row agree within 2 ticks")

        if want("stopped-show"):
            # 3. The process stopped for 3 s (Ctrl+Z, fg).
            show = Show(demo, data, work, "fault-stopped-show", "keys=esc@tick:630 " + os.environ.get("CORVID_LIVE_FAULT_AUDIO", ""))
            show.watch(3.0)
            show.proc.send_signal(signals.SIGSTOP)
            time.sleep(3.0)
            show.proc.send_signal(signals.SIGCONT)
            show.finish(40)
            check(in_step_after(show, rows, "show stopped", (6.0, 6.6), "in the first 0.6 s after"),
                  "after the stop the ticks and the heard row agree within 2 ticks")

        if want("killed-server"):
            # 4. The server killed 8 s into the show and started again 1 s later.
            show = Show(demo, data, work, "fault-killed-server", "")
            show.watch(8.0)
            signal(pulse_pid, signals.SIGKILL)
            show.watch(9.0)
            pulse_pid = restart_server()
            server_answers(10)
            show.finish(length + 30)
            stood = moving(show.music(7.5, 14.0), 0.05)
            played = show.ended - (show.first or 0)
            log("fault: server killed at 8 s, back at 9 s: exit %s, the position stood at most %.2f s from 7.5 to 14 s; "
                "played %.1f s for a stretch of %.1f s" % (show.code, stood, played, length))
            check(show.code == 0, "the show ends by itself (exit 0)")
            check(stood < 0.5, "the position keeps moving through the outage")
            check(abs(played - length) <= 2.0, "it ends within 2 s of the show's length")

        if want("lost-display"):
            # 5. The X server killed mid-show: the documented exit, no abort.
            show = Show(demo, data, work, "fault-lost-display", "")
            show.watch(2.0)
            while show.first is None and show.code is None and show.now() < 30:
                show.watch(show.now() + 0.5)
            show.watch(show.now() + 2.0)
            killed = show.now()
            os.kill(xvfb_pid, signals.SIGKILL)
            show.finish(killed + 20)
            log("fault: X server killed at %.1f s: exit %s" % (killed, show.code))
            check(show.code == 3, "exit code 3 (the display is gone)")
            check("terminate called" not in show.errors and "ThreadSanitizer" not in show.errors, "no abort, nothing from ThreadSanitizer")
    finally:
        for server in started:
            if server.poll() is None:
                server.kill()
            server.wait()
    log("faults: %d of %d checks failed" % (len(failed), len(checks)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
