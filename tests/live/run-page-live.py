#!/usr/bin/env python3
# tests/live/run-page-live.py: the page live in headed Chromium and Firefox on a virtual display and a private sound server: Chromium's start on an idle sink, a hidden tab, and picture against sound at two latencies; Firefox's four fresh starts, the tab answering all through, two of them with picture against sound.
#
# usage: run-page-live.py SITE CORVID_DEMO REFERENCE ANALYSE WORK_DIR DATA_PARENT
# SITE is the page's folder (build-web/site), the others as for run-live.sh. One Xvfb and one
# PulseAudio with a null sink in a private runtime folder serve every step; each browser runs
# headed on that display, full screen, its sound on the null sink, and a click from an X event
# (xdotool) starts the show, as a visitor's would. CORVID_PAGE_LIVE_BROWSERS names the browsers
# (default: "chromium firefox", each where it is installed). Chromium's steps:
#  - the start with the sink idle (nothing records it yet): the heard clock waits for the
#    browser's output and takes no leap, the first frames are the show's start, and the sound
#    that follows is not silent;
#  - the tab hidden for 10 s behind a second one: the sink's monitor has under 100 ms of gaps;
#  - at the server's default latency and at 200 ms: the screen and the sink's monitor recorded
#    together, the reference player first, then the show; picture against sound within 20 ms after
#    the reference's offset, and the show's pace within 1 % of real time (tests/live/analyse.cpp).
# Firefox's (over its Marionette socket, tests/web/marionette.py): four fresh starts, each playing
# 20 s, in which the tab answers a script call every 0.5 s and the page's heard clock keeps within
# 1 % of its time; the first two, recorded after the reference player at the server's default
# latency and at 200 ms, with picture against sound (within 50 ms, FIREFOX_LIMIT_MS) and the pace
# as above; the other two heard on
# the sink. Each browser's load time, CPU and memory over the play are printed beside it.
# Everything started here is stopped by its process id; every wait has a deadline.
import array
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # the source tree stays as it was
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
from browser_test import Chromium, serve, wait_for  # noqa: E402
from marionette import Firefox  # noqa: E402

RATE = 44100
TICKS = int(os.environ.get("CORVID_PAGE_LIVE_TICKS", "2660"))  # 38 s of the show: its pace over 31 s
LATENCIES = os.environ.get("CORVID_LIVE_LATENCIES", "default 200").split()
HIDDEN_SECONDS = 10
GAP_LIMIT_MS = 100
READY = "document.body.dataset.ready === '1'"
FIREFOX_TICKS = 70 * 20  # each of Firefox's starts plays 20 s
FIREFOX_STARTS = ["default", "200", "default", "default"]  # the server latency of each; the first two recorded
ANSWER_LIMIT_S = 2  # a script call the tab has not answered by then counts as a freeze
# Firefox's picture against its sound: within 50 ms. Its output reports one latency for the
# whole stream (at a server latency of 200 ms, 125 to 160 ms from one run to the next while the
# server's own figure is about 157 ms), and on this display it presents a frame some 30 ms later
# than Chromium: over seven recordings the figure came out at +7 to +20 ms at the default latency
# and at -22 to +39 ms at 200 ms (Chromium's at -11 to +10 ms).
FIREFOX_LIMIT_MS = 50


class Rig:
    """The processes of the test, each stopped by its id at the end."""

    def __init__(self, work):
        self.work = work
        self.processes = []
        self.browser = None
        self.server = None
        self.runtime = tempfile.mkdtemp(prefix="corvid-page-live.")
        os.chmod(self.runtime, 0o700)
        self.env = dict(os.environ)

    def start(self, args, **kw):
        p = subprocess.Popen(args, **kw)
        self.processes.append(p)
        return p

    def finish(self, p, timeout):
        """Waits for `p` until the deadline, then stops it."""
        try:
            p.wait(timeout)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
        self.processes.remove(p)
        return p.returncode

    def interrupt(self, p):
        p.send_signal(signal.SIGINT)
        return self.finish(p, 10)

    def stop_all(self):
        self.close_browser()
        if self.server:
            self.server.shutdown()
        for p in reversed(self.processes):
            p.terminate()
        for p in self.processes:
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        self.processes = []
        shutil.rmtree(self.runtime, ignore_errors=True)

    def close_browser(self):
        if self.browser:
            self.browser.stop()
            self.browser = None

    def display(self):
        r, w = os.pipe()
        self.start(["Xvfb", "-displayfd", str(w), "-screen", "0", "640x480x24", "-nolisten", "tcp", "-br", "-noreset"],
                   pass_fds=(w,), stderr=open(os.path.join(self.work, "xvfb.log"), "w"))
        os.close(w)
        os.set_blocking(r, False)
        number = b""
        deadline = time.monotonic() + 10
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            try:
                number += os.read(r, 16)
            except BlockingIOError:
                time.sleep(0.05)
        os.close(r)
        if not number.strip():
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def sound_server(self):
        with open(os.path.join(self.runtime, "server.pa"), "w") as f:
            f.write(f"load-module module-native-protocol-unix auth-anonymous=1 socket={self.runtime}/native\n"
                    "load-module module-null-sink sink_name=live rate=44100\nset-default-sink live\n")
        self.env.update(XDG_RUNTIME_DIR=self.runtime, PULSE_SERVER="unix:" + self.runtime + "/native")
        self.start(["pulseaudio", "-n", "-F", self.runtime + "/server.pa", "--daemonize=no", "--exit-idle-time=-1",
                    "--use-pid-file=no", "--log-target=file:" + os.path.join(self.work, "pulse.log")],
                   env=dict(self.env, HOME=self.runtime))
        for _ in range(100):
            if self.pactl("info") is not None:
                return
            time.sleep(0.1)
        raise RuntimeError("the sound server did not start")

    def pactl(self, *args):
        r = subprocess.run(["pactl", *args], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                           text=True, timeout=10)
        return r.stdout if r.returncode == 0 else None

    def web_server(self, site):
        self.server = serve(site)
        return f"http://127.0.0.1:{self.server.server_address[1]}/index.html"

    def open_page(self, url, latency, kind="chromium"):
        """A fresh browser at the server latency, the page loaded and its start button live."""
        self.close_browser()
        env = dict(self.env)
        if latency != "default":
            env["PULSE_LATENCY_MSEC"] = latency
        self.browser = (Firefox if kind == "firefox" else Chromium)(headed=True, env=env)
        self.browser.open(url)
        if not wait_for(self.browser, READY, 30):
            raise RuntimeError("the page did not load")
        return self.browser

    def click(self):
        subprocess.run(["xdotool", "mousemove", "320", "240", "click", "1"], env=self.env, check=True, timeout=10)

    def record_sink(self, path):
        return self.start(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "pulse", "-sample_rate", "44100",
                           "-channels", "1", "-i", "live.monitor", "-f", "s16le", path], env=self.env)


def envelope(path):
    """The mean magnitude of each millisecond of 16-bit mono samples at 44 100 Hz."""
    samples = array.array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    if sys.byteorder != "little":
        samples.byteswap()
    out = []
    for k in range(len(samples) * 1000 // RATE):
        a, b = k * RATE // 1000, (k + 1) * RATE // 1000
        out.append(sum(map(abs, samples[a:b])) / (b - a))
    return out


def blocks_of(values, size):
    return [sum(values[i:i + size]) / size for i in range(0, len(values) - size + 1, size)]


def correlation(x, y):
    n = len(x)
    mx, my = sum(x) / n, sum(y) / n
    sxy = sum((a - mx) * (b - my) for a, b in zip(x, y))
    sxx = sum((a - mx) ** 2 for a in x)
    syy = sum((b - my) ** 2 for b in y)
    return sxy / math.sqrt(sxx * syy) if sxx > 0 and syy > 0 else -1


def locate(part, whole):
    """Where in `whole` (ms) the envelope `part` lies: 20 ms blocks first, then every ms."""
    p20, w20 = blocks_of(part, 20), blocks_of(whole, 20)
    best = max(range(len(w20) - len(p20) + 1), key=lambda lag: correlation(p20, w20[lag:lag + len(p20)]))
    lags = range(max(0, best * 20 - 40), min(len(whole) - len(part), best * 20 + 40) + 1)
    scores = {lag: correlation(part, whole[lag:lag + len(part)]) for lag in lags}
    lag = max(scores, key=scores.get)
    return lag, scores[lag]


def gaps_ms(recorded, expected):
    """Milliseconds of the recording that are silent where the show's sound is not."""
    return sum(1 for r, e in zip(recorded, expected) if r < 2 and e >= 30)


def idle_start_and_hidden_tab(rig, url, virtual_sound, failures):
    page = rig.open_page(url + f"?host=keys=esc@tick:{70 * 40}", "default")
    listening = (rig.pactl("list", "short", "source-outputs") or "").strip()
    if listening:
        failures.append("idle start: something records the sink already: " + listening)
    sinks = (rig.pactl("list", "short", "sinks") or "").split()
    rig.click()
    clicked = time.monotonic()
    # The sink is first recorded once the page's clock has had its answer from the browser's output.
    answered = wait_for(page, "Module.corvidAudio && Module.corvidAudio.source !== 0 && Module.corvidAudio.heard > 0.2", 10, 0.05)
    answer_s = time.monotonic() - clicked
    recording = os.path.join(rig.work, "idle.s16")
    recorder = rig.record_sink(recording)
    recorded = time.monotonic()
    wait_for(page, "Module.corvidAudio.heard > 6", 15)  # four seconds or so of sound to line up
    state = page.evaluate("JSON.stringify(Module.corvidAudio)")
    print(f"page live: started with the sink {sinks[-1] if sinks else '?'}; the output answered {answer_s:.2f} s after "
          f"the click; audio {state}")
    start = page.evaluate("Module.corvidAudio")
    if not answered or start["source"] not in (1, 2):
        failures.append(f"idle start: the heard clock has no answer from the output ({state})")
    # A frame end comes at least every 100 ms (the page's timer), so the music is first read within
    # that of its start (a clock that takes a timestamp from before the output began reads it
    # seconds in).
    if start["startMs"] < 0 or start["startMs"] > 120 or start["leapMs"] > 60:
        failures.append(f"idle start: the show did not begin at its start (music heard {start['startMs']:.0f} ms in "
                        f"at its first frame, the clock leapt {start['leapMs']:.0f} ms)")

    # Hidden behind a second tab in front.
    front = page.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
    hidden_at = time.monotonic()
    heard_hidden = page.evaluate("Module.corvidAudio.heard")
    visibility = page.evaluate("document.visibilityState")
    time.sleep(HIDDEN_SECONDS)
    heard_back = page.evaluate("Module.corvidAudio.heard")
    hidden_state = page.evaluate("JSON.stringify(Module.corvidAudio)")
    page.send("Target.closeTarget", {"targetId": front}, session=False)
    page.send("Target.activateTarget", {"targetId": page.target}, session=False)
    back_at = time.monotonic()
    time.sleep(1)
    visible = page.evaluate("document.visibilityState")
    rig.interrupt(recorder)
    rig.close_browser()
    print(f"page live: hidden ({visibility}) for {back_at - hidden_at:.1f} s, the music went on "
          f"{heard_back - heard_hidden:.2f} s; back ({visible}); audio {hidden_state}")
    if visibility != "hidden" or visible != "visible":
        failures.append(f"hidden tab: the page was {visibility} behind the second tab and {visible} after")

    heard = envelope(recording)
    a, b = int((hidden_at - recorded) * 1000) - 200, int((back_at - recorded) * 1000) + 500
    before = heard[:max(0, a)]
    if len(before) < 3000 or len(heard) < b:
        failures.append(f"hidden tab: the recording is too short ({len(heard)} ms)")
        return
    # The recording lined up with the show's own sound, from its stretch before the tab was hidden.
    lag, score = locate(before[500:], virtual_sound)
    lag -= 500
    if score < 0.5:
        failures.append(f"idle start: the show's sound is not in the recording (match {score:.2f})")
        return
    # The recording may begin before the show's first sample reaches the sink's monitor (in about
    # one fresh start in fifteen the page's clock had its answer from Chromium's output that early):
    # the show's sound is then expected after as much silence.
    expected = [0.0] * max(0, -lag) + virtual_sound[max(0, lag):]
    level = sum(before[500:]) / max(1, len(before) - 500)
    shown_level = sum(expected[500:len(before)]) / max(1, len(before) - 500)
    before_gaps = gaps_ms(before[500:], expected[500:len(before)])
    hidden_gaps = gaps_ms(heard[a:b], expected[a:b])
    print(f"page live: the recording is the show from {lag / 1000:.2f} s (match {score:.3f}), its level "
          f"{level:.0f} against {shown_level:.0f}; gaps {before_gaps} ms before hiding, {hidden_gaps} ms while hidden "
          f"(limit {GAP_LIMIT_MS})")
    if level < shown_level / 4:
        failures.append("idle start: the sound is silent")
    if hidden_gaps >= GAP_LIMIT_MS:
        failures.append(f"hidden tab: {hidden_gaps} ms of gaps in {HIDDEN_SECONDS} s")


def blocks(args, out):
    """A picture as 8 × 6 blocks of mean level, with each frame's time in showinfo's log."""
    with open(out + ".times", "w") as log:
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "info", "-y", *args, "-fps_mode", "passthrough", "-vf",
                        "scale=8:6:flags=area,format=gray,showinfo", "-f", "rawvideo", out + ".blocks"],
                       stderr=log, check=True, timeout=300)


def record_screen_and_sink(rig, rec):
    """ffmpeg recording the display and the sink's monitor together into rec.nut."""
    return rig.start(["ffmpeg", "-nostdin", "-loglevel", "error", "-y",
                      "-thread_queue_size", "1024", "-f", "x11grab", "-draw_mouse", "0", "-framerate", "60",
                      "-video_size", "640x480", "-i", rig.env["DISPLAY"],
                      "-thread_queue_size", "1024", "-f", "pulse", "-sample_rate", "44100", "-channels", "1",
                      "-i", "live.monitor", "-copyts", "-map", "0:v", "-vf", "scale=80:60,format=gray",
                      "-fps_mode", "passthrough", "-enc_time_base:v", "-1", "-c:v", "rawvideo",
                      "-map", "1:a", "-af", "aresample=async=1", "-c:a", "pcm_s16le", rec + ".nut"], env=rig.env)


def play_reference(rig, reference, latency):
    """The reference player's beeps and flashes, after the recording has settled."""
    time.sleep(3)  # the pulse input settles its timestamps in its first seconds
    player_env = dict(rig.env)
    if latency != "default":
        player_env["PULSE_LATENCY_MSEC"] = latency
    if subprocess.run([reference], env=player_env, timeout=60).returncode != 0:
        raise RuntimeError("the reference player failed")
    time.sleep(1)


def analyse_recording(rec, virtual, analyse, latency, failures, who="", limit_ms=20):
    """Picture against sound (within limit_ms) and the pace of the recording, against the virtual-time capture."""
    blocks(["-i", rec + ".nut", "-map", "0:v"], rec)
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", rec + ".nut", "-map", "0:a", "-af",
                    "aresample=async=1:first_pts=0", "-ac", "1", "-ar", "44100", "-f", "s16le", rec + ".s16"],
                   check=True, timeout=120)
    print(f"live: {who}server latency {latency}", flush=True)
    if subprocess.run([analyse, rec + ".times", rec + ".blocks", rec + ".s16", virtual + ".times",
                       virtual + ".blocks", virtual + ".s16", "100", str(limit_ms), "1"], timeout=300).returncode != 0:
        failures.append(f"{who}{latency}: picture against sound or the pace beyond the limits")


def process_tree(pid):
    """The process and its descendants."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                pass
    tree, grown = {pid}, True
    while grown:
        more = {p for p, parent in parents.items() if parent in tree} - tree
        grown = bool(more)
        tree |= more
    return tree


def usage(pid):
    """The CPU seconds and the resident megabytes of a browser's processes."""
    cpu = rss = 0.0
    for p in process_tree(pid):
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            cpu += (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
            rss += int(fields[21]) * os.sysconf("SC_PAGE_SIZE") / 1048576
        except (OSError, IndexError, ValueError):
            pass
    return cpu, rss


def picture_against_sound(rig, url, latency, analyse, reference, virtual, failures):
    page = rig.open_page(url + f"?host=keys=esc@tick:{TICKS}", latency)
    load_ms = page.evaluate("Module.corvidTiming.readyMs || -1")
    rec = os.path.join(rig.work, f"rec-{latency}")
    recorder = record_screen_and_sink(rig, rec)
    play_reference(rig, reference, latency)
    rig.click()
    # The page's own pace: its heard clock against its time, from 3 s after the click to the end.
    clock = "[Module.corvidAudio.heard, performance.now() / 1000]"
    time.sleep(3)
    first = page.evaluate(clock)
    cpu_first, _ = usage(page.process.pid)
    last = first
    rss = 0
    deadline = time.monotonic() + TICKS / 70 + 30
    ended = None
    while not ended and time.monotonic() < deadline:
        time.sleep(0.25)
        ended = page.evaluate("document.body.dataset.exit")
        if not ended:
            last = page.evaluate(clock)
            cpu_last, rss = usage(page.process.pid)
    pace = (last[0] - first[0]) / (last[1] - first[1]) if last[1] - first[1] > 20 else 0
    cpu = 100 * (cpu_last - cpu_first) / max(1e-3, last[1] - first[1])
    state = page.evaluate("JSON.stringify(Module.corvidAudio)")
    context = page.evaluate("(c => c ? `base ${c.baseLatency} output ${c.outputLatency}` : 'none')(Module.corvidAudioContext)")
    time.sleep(1)
    rig.interrupt(recorder)
    rig.close_browser()
    print(f"page live: chromium, server latency {latency}: the show ended with exit {ended}; its heard clock kept a pace "
          f"of {pace:.4f} over {last[1] - first[1]:.1f} s; loaded in {load_ms:.0f} ms, CPU {cpu:.0f} % of a core, "
          f"memory {rss:.0f} MB; audio {state}; context {context}")
    if ended != "0":
        failures.append(f"{latency}: the show did not end by itself (exit {ended})")
        return
    if abs(pace - 1) > 0.01:
        failures.append(f"{latency}: the page's heard clock kept a pace of {pace:.4f}")
    analyse_recording(rec, virtual, analyse, latency, failures)


def firefox_start(rig, url, n, latency, analyse, reference, virtual, failures, faults):
    """One fresh start in Firefox: 20 s of the show, the tab asked every 0.5 s how the show goes.
    A tab that stops answering or a show that does not end goes into `faults`, which no second
    recording excuses; the rest into `failures`."""
    who = f"firefox start {n + 1}, "
    page = rig.open_page(url + f"?host=keys=esc@tick:{FIREFOX_TICKS}", latency, "firefox")
    load_ms = page.evaluate("Module.corvidTiming.readyMs || -1")
    rec = os.path.join(rig.work, f"firefox-{n + 1}")
    recorded = n < 2
    if recorded:
        recorder = record_screen_and_sink(rig, rec)
        play_reference(rig, reference, latency)
    else:
        recorder = rig.record_sink(rec + ".s16")
    rig.click()
    clicked = time.monotonic()
    ask = "[document.body.dataset.exit || '', Module.corvidAudio.heard, performance.now() / 1000, Module.corvidTiming.frames]"
    answers, slowest, frozen, first, ended = 0, 0.0, None, None, ""
    cpu_first = rss = cpu_last = 0
    last = None
    deadline = clicked + FIREFOX_TICKS / 70 + 15
    while not ended and time.monotonic() < deadline:
        time.sleep(0.5)
        asked = time.monotonic()
        try:
            reply = page.evaluate(ask, timeout=ANSWER_LIMIT_S)
        except RuntimeError as e:
            frozen = f"{asked - clicked:.1f} s after the click: {e}"
            break
        slowest = max(slowest, time.monotonic() - asked)
        answers += 1
        ended = reply[0]
        if ended:
            break
        last = reply
        if first is None and asked - clicked >= 3:
            first = reply
            cpu_first, _ = usage(page.process.pid)
        elif first is not None:
            cpu_last, rss = usage(page.process.pid)
    span = last[2] - first[2] if first and last else 0
    pace = (last[1] - first[1]) / span if span > 10 else 0
    fps = (last[3] - first[3]) / span if span > 10 else 0
    cpu = 100 * (cpu_last - cpu_first) / span if span > 10 else 0
    time.sleep(1)
    rig.interrupt(recorder)
    rig.close_browser()
    print(f"page live: {who}server latency {latency}: {answers} answers, the slowest in {1000 * slowest:.0f} ms"
          f"{', FROZE ' + frozen if frozen else ''}; exit {ended or None}; heard clock pace {pace:.4f} over {span:.1f} s, "
          f"{fps:.0f} frames a second; loaded in {load_ms:.0f} ms, CPU {cpu:.0f} % of a core, memory {rss:.0f} MB", flush=True)
    if frozen:
        faults.append(f"{who}the tab stopped answering {frozen}")
        return
    if ended != "0":
        faults.append(f"{who}the show did not end by itself (exit {ended or None})")
        return
    if abs(pace - 1) > 0.01:
        failures.append(f"{who}the page's heard clock kept a pace of {pace:.4f}")
    if recorded:
        analyse_recording(rec, virtual, analyse, latency, failures, who, FIREFOX_LIMIT_MS)
        return
    heard, shown = envelope(rec + ".s16"), envelope(virtual + ".s16")
    lag, score = locate(shown[500:len(shown) - 500], heard) if len(heard) > len(shown) else (0, -1)
    level = sum(heard[lag:lag + len(shown) - 1000]) / max(1, len(shown) - 1000)
    want = sum(shown[500:len(shown) - 500]) / max(1, len(shown) - 1000)
    print(f"page live: {who}the show heard {lag / 1000:.2f} s into the recording (match {score:.3f}), level {level:.0f} "
          f"against {want:.0f}", flush=True)
    if score < 0.5 or level < want / 4:
        failures.append(f"{who}the show's sound is not heard (match {score:.2f}, level {level:.0f} of {want:.0f})")


def capture_virtual(demo, data, virtual, ticks):
    """What should be seen and heard of the show up to `ticks`: a virtual-time capture at 100 fps."""
    capture = subprocess.run([demo], cwd=data, env=dict(os.environ, CORVID_HOST=f"monitor=headless capture={virtual} "
                                                        f"fps=100 keys=esc@tick:{ticks}"),
                             stdout=subprocess.DEVNULL, timeout=300)
    if capture.returncode != 0:
        raise RuntimeError("the capture failed")
    blocks(["-framerate", "100", "-i", virtual + "/frames/%06d.png"], virtual)
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", virtual + "/audio.wav", "-ac", "1",
                    "-ar", "44100", "-f", "s16le", virtual + ".s16"], check=True, timeout=120)


def main():
    if len(sys.argv) != 7:
        print(__doc__ or "usage: run-page-live.py SITE CORVID_DEMO REFERENCE ANALYSE WORK_DIR DATA_PARENT",
              file=sys.stderr)
        return 2
    site, demo, reference, analyse, work, data = sys.argv[1:]
    for tool in ("Xvfb", "pulseaudio", "pactl", "ffmpeg", "xdotool"):
        if not shutil.which(tool):
            print(f"page live: {tool} is not installed, skipped")
            return 77
    programs = {"chromium": "chromium", "firefox": "firefox-esr"}
    browsers = [b for b in os.environ.get("CORVID_PAGE_LIVE_BROWSERS", "chromium firefox").split()
                if b in programs and shutil.which(programs[b])]
    if not browsers:
        print("page live: neither chromium nor firefox-esr is installed, skipped")
        return 77
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    rig = Rig(work)
    failures = []

    def once_more(step, what):
        # A recording's calibration can itself be off: in about one run in seven at 200 ms the
        # reference alone came out some 90 ms away from its usual offset while the show's raw
        # figure was as usual. Such a recording is made once more; both figures stand in the
        # output, and a fault that comes again fails the step.
        first = []
        step(first)
        if first:
            print(f"page live: {what}: recorded once more after: {'; '.join(first)}", flush=True)
            step(failures)

    try:
        rig.display()
        rig.sound_server()
        url = rig.web_server(site)
        if "chromium" in browsers:
            # What should be seen and heard: the same stretch in virtual time.
            virtual = os.path.join(work, "virtual")
            capture_virtual(demo, data, virtual, TICKS)
            idle_start_and_hidden_tab(rig, url, envelope(virtual + ".s16"), failures)
            for latency in LATENCIES:
                once_more(lambda into: picture_against_sound(rig, url, latency, analyse, reference, virtual, into),
                          f"server latency {latency}")
        if "firefox" in browsers:
            virtual = os.path.join(work, "virtual-firefox")
            capture_virtual(demo, data, virtual, FIREFOX_TICKS)
            for n, latency in enumerate(FIREFOX_STARTS):
                once_more(lambda into: firefox_start(rig, url, n, latency, analyse, reference, virtual, into, failures),
                          f"firefox start {n + 1}")
    except (RuntimeError, OSError, subprocess.SubprocessError) as e:
        failures.append(str(e))
    finally:
        rig.stop_all()
    print("".join(f"FAILED: {f}\n" for f in failures) + f"page live: {'failed' if failures else 'passed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
