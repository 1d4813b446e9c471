#!/usr/bin/env python3
# tests/web/browser_test.py: the page in headless Chromium and Firefox over loopback: the 5 fps capture against the golden hashes, a live run started from the keyboard that shows a picture, reaches its controls and ends at Escape with a clean console, the 70 Hz ticks of the audio clock, hostile addresses, long output and warnings, a long capture, a slow link, the flash warning, downloads cut short, missing or untyped, a repeat visit, the page opened as a file, and the site folder.
#
# Usage: browser_test.py BUILD_WEB GOLDEN_FILE [--browser chromium|firefox] [--figures [--native BUILD]]
# It serves BUILD_WEB/site (and, beside it, the same page without its data set, cut short, slow,
# untyped, and through scripts/serve-site) from a loopback web server on a thread of its own,
# starts each browser in turn (both unless --browser names one; Firefox where firefox-esr is
# installed), talks to Chromium through its debugging pipe and to Firefox over its Marionette
# socket (tests/web/marionette.py), and stops each browser by its process id and the server at the end. --figures prints the page's
# timing lines for bench/RESULTS.md: the captures' times, each scene's frame (build-web/bench.html),
# the live run's load to first frame; with --native, the desktop build's capture time and scene
# frames beside them (BUILD holds corvid-demo and corvid-bench, the data set is beside BUILD_WEB).
import functools
import http.server
import importlib.machinery
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

FAREWELL = "thanks for watching - the corvid crew"
SITE_FILES = {"index.html", "corvid-demo.js", "corvid-demo.wasm", "corvid-demo.data", "favicon.svg"}
SITE_TWINS = {"corvid-demo.js.gz", "corvid-demo.wasm.gz", "corvid-demo.data.gz"}  # gzip -9 of the three


sys.dont_write_bytecode = True  # the source tree stays as it was
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from marionette import Firefox  # noqa: E402
# The documented server set-up: its handler serves the repeat visit.
serve_site = importlib.machinery.SourceFileLoader("serve_site", os.path.join(HERE, "..", "..", "scripts", "serve-site")).load_module()


class Chromium:
    """One Chromium, driven over --remote-debugging-pipe (fd 3 in, fd 4 out): headless, or headed
    full screen on the display of `env` (the page's live test), where only a real click starts sound.
    `calm_touch`: a touch screen whose system asks for less motion."""

    name = "chromium"

    def __init__(self, headed=False, env=None, calm_touch=False):
        self.profile = tempfile.mkdtemp(prefix="corvid-chromium-")
        to_child_r, self.to_child = os.pipe()
        self.from_child, from_child_w = os.pipe()

        def wire():  # the pipe ends become fds 3 and 4 of the browser, inheritable copies
            ends = os.dup(to_child_r), os.dup(from_child_w)
            os.dup2(ends[0], 3)
            os.dup2(ends[1], 4)

        flags = ["--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--remote-debugging-pipe", "--user-data-dir=" + self.profile]
        if headed:
            flags += ["--kiosk", "--test-type"]  # the whole screen, and no bar about the flags
        else:
            flags += ["--headless=new", "--autoplay-policy=no-user-gesture-required"]
        flags.append("about:blank")
        if os.geteuid() == 0:
            flags.insert(0, "--no-sandbox")  # Chromium's sandbox refuses to run as root
        self.process = subprocess.Popen(["chromium"] + flags, preexec_fn=wire, close_fds=False, env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_child_r)
        os.close(from_child_w)
        self.buffer = b""
        self.next_id = 0
        self.session = None
        self.calm_touch = calm_touch
        self.front = None
        self.events = []  # what the page reported meanwhile: exceptions, console and log entries

    def send(self, method, params=None, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_child, json.dumps(message).encode() + b"\0")
        while True:
            reply = self.read()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)

    def read(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_child, 1 << 16)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def open(self, url):
        target = self.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
        self.target = target
        self.session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True}, session=False)["sessionId"]
        self.send("Page.enable")
        self.send("Runtime.enable")
        self.send("Log.enable")
        if self.calm_touch:
            self.send("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-reduced-motion", "value": "reduce"}]})
            self.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})
        self.events = []
        self.send("Page.navigate", {"url": url})

    def errors(self):
        """The uncaught exceptions, console errors and error log entries since the page was opened."""
        seen = []
        for e in self.events:
            p = e.get("params", {})
            if e["method"] == "Runtime.exceptionThrown":
                seen.append("exception: " + p.get("exceptionDetails", {}).get("text", "") + " " +
                            str(p.get("exceptionDetails", {}).get("exception", {}).get("description", "")))
            elif e["method"] == "Runtime.consoleAPICalled" and p.get("type") == "error":
                seen.append("console: " + " ".join(str(a.get("value", a.get("description", ""))) for a in p.get("args", [])))
            elif e["method"] == "Log.entryAdded" and p.get("entry", {}).get("level") == "error":
                seen.append("log: " + p["entry"].get("text", "") + " " + p["entry"].get("url", ""))
        return seen

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        return result.get("result", {}).get("value")

    def key(self, key, code=None, keycode=None, text=None):
        code, keycode, text = KEY_EVENTS[key] if code is None else (code, keycode, text)
        for kind in ("keyDown", "keyUp"):
            event = {"type": kind, "key": key, "code": code, "windowsVirtualKeyCode": keycode,
                     "nativeVirtualKeyCode": keycode}
            if text and kind == "keyDown":
                event["text"] = text
            self.send("Input.dispatchKeyEvent", event)

    def tap_at(self, x, y):
        """A finger's tap at (x, y) of the page's viewport."""
        self.send("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
        self.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def tab_in_front(self):
        """A blank tab in front of the page, which is then hidden."""
        self.front = self.send("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]

    def back_to_page(self):
        if self.front:
            self.send("Target.closeTarget", {"targetId": self.front}, session=False)
            self.front = None
        self.send("Target.activateTarget", {"targetId": self.target}, session=False)

    def stop(self):
        try:
            self.send("Browser.close", session=False)
        except (RuntimeError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        subprocess.run(["rm", "-rf", self.profile], check=False)


KEY_EVENTS = {"Tab": ("Tab", 9, None), "Enter": ("Enter", 13, "\r"), "Escape": ("Escape", 27, None),
              "ArrowRight": ("ArrowRight", 39, None)}
BROWSERS = {"chromium": Chromium, "firefox": Firefox}
PROGRAMS = {"chromium": "chromium", "firefox": "firefox-esr"}


def installed_browsers(wanted=None):
    """The browsers to test: the one named, or each one installed."""
    names = [wanted] if wanted else list(BROWSERS)
    return [n for n in names if shutil.which(PROGRAMS[n])]


class SoundServer:
    """A private PulseAudio with a null sink, for a browser that has no output of its own without
    one (Firefox: its audio context never runs, and the heard clock would fall back to silence).
    Its socket and state in a private folder; stopped by its process id."""

    def __init__(self):
        self.runtime = tempfile.mkdtemp(prefix="corvid-web-sound.")
        os.chmod(self.runtime, 0o700)
        with open(os.path.join(self.runtime, "server.pa"), "w") as f:
            f.write(f"load-module module-native-protocol-unix auth-anonymous=1 socket={self.runtime}/native\n"
                    "load-module module-null-sink sink_name=web rate=44100\nset-default-sink web\n")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, PULSE_SERVER="unix:" + self.runtime + "/native")
        self.process = subprocess.Popen(["pulseaudio", "-n", "-F", self.runtime + "/server.pa", "--daemonize=no",
                                         "--exit-idle-time=-1", "--use-pid-file=no", "--log-target=stderr"],
                                        env=dict(self.env, HOME=self.runtime), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        for _ in range(100):
            if subprocess.run(["pactl", "info"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=10).returncode == 0:
                return
            time.sleep(0.1)
        self.stop()
        raise RuntimeError("the sound server did not start")

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)


def wait_for(browser, expression, seconds, step=0.1):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = browser.evaluate(expression)
        if value:
            return value
        time.sleep(step)
    return None


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class TestHandler(serve_site.SiteHandler):
    """The test's server. /NAME/... is the folder NAME under the root, served as
    `python3 -m http.server` does, but for these, which serve the site:
      /cut/length/data/, /cut/length/wasm/: HTTP/1.0 with the whole length, the data set or the
        program cut at 30 % and the connection closed; /cut/close/data/, /cut/close/wasm/: the
        same without a length (a request that asks for a fresh copy gets the whole file);
      /untyped/: no Content-Type for .wasm and .data (as busybox httpd sends them);
      /slow/: 2 MB/s, with the gzip twins where the browser takes them;
      /served/: as scripts/serve-site serves it (types, twins, revalidation).
    The requests and body bytes of each file name are counted in the server's `sent`."""

    def log_message(self, *args):
        pass

    def count(self, name, body):
        entry = self.server.sent.setdefault(name, [0, 0])
        entry[0] += 1
        entry[1] += body

    def send_head(self):
        parts = self.path.split("?")[0].split("/")
        mode = parts[1] if len(parts) > 2 else ""
        name = parts[-1] or "index.html"
        site = os.path.join(self.directory, "site")
        if mode == "served":
            asked, self.directory, self.path = (self.directory, self.path), site, "/" + "/".join(parts[2:])
            try:
                head = super().send_head()
            finally:
                self.directory, self.path = asked
            if head is not None:
                head = self.counted(head, name)
            else:
                self.count(name, 0)
            return head
        if mode == "cut" and len(parts) > 4:
            cut_file = {"data": ".data", "wasm": ".wasm"}[parts[3]]
            if name.endswith(cut_file) and "fresh=" not in self.path:
                body = open(os.path.join(site, name), "rb").read()
                head = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
                if parts[2] == "length":
                    head += f"Content-Length: {len(body)}\r\n"
                self.wfile.write((head + "\r\n").encode() + body[:len(body) * 3 // 10])
                self.close_connection = True
                self.count(name, len(body) * 3 // 10)
                return None
            self.path = "/site/" + name
        elif mode == "untyped":
            self.path = "/site/" + name
        elif mode == "slow":
            return self.slow(os.path.join(site, name), name)
        head = http.server.SimpleHTTPRequestHandler.send_head(self)
        return self.counted(head, name) if head is not None else head

    def counted(self, f, name):
        size = os.fstat(f.fileno()).st_size
        self.count(name, size)
        return f

    def guess_type(self, path):
        if self.path.startswith("/untyped/") and path.endswith((".wasm", ".data")):
            return None
        return super().guess_type(path)

    def send_header(self, key, value):
        if key == "Content-type" and value is None:
            return  # no type at all
        super().send_header(key, value)

    def slow(self, path, name):
        gzip = os.path.isfile(path + ".gz") and "gzip" in self.headers.get("Accept-Encoding", "")
        body = open(path + ".gz" if gzip else path, "rb").read()
        self.send_response(200)
        self.send_header("Content-Type", serve_site.TYPES.get(os.path.splitext(path)[1], "application/octet-stream"))
        self.send_header("Cache-Control", "no-store")
        if gzip:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        step = 1 << 16
        for at in range(0, len(body), step):
            self.wfile.write(body[at:at + step])
            time.sleep(step / 2e6)
        self.count(name, len(body))
        return None


def serve(root, handler=QuietHandler):
    """A loopback web server of the folder root on a free port, answering on a thread of its own."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(handler, directory=root))
    server.sent = {}
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def wait_ready(browser, seconds=20):
    return wait_for(browser, "document.body.dataset.ready === '1'", seconds)


def click_start(browser):
    """Clicks the start button; the page's clock at the click, in milliseconds."""
    return browser.evaluate("(() => { const t = performance.now(); document.getElementById('start').click(); return t; })()")


def end_with_escape(browser):
    browser.key("Escape")
    return wait_for(browser, "document.body.dataset.exit", 10)


def page_text(browser, element):
    return browser.evaluate(f"document.getElementById('{element}').textContent") or ""


def timing_figures(browser):
    """The page's timing line as names and numbers: run-ms, busy-ms (inside the program), ..."""
    words = page_text(browser, "timing").split()
    return {words[i]: float(words[i + 1]) for i in range(0, len(words) - 1, 2)}


# The hostile addresses: each tries to make the page write outside its fixed names. The page
# must refuse the word with one line and play live, writing nothing.
ADDRESS_TRICKS = [
    ("a newline", "capture=a%0A/../etc"),
    ("a vertical tab", "trace=a%0B/../data/coo2.it"),
    ("a no-break space", "x%C2%A0capture=/etc"),
    ("a code point whose low byte is a blank", "x%C4%A0capture=/etc"),
]
# What the page's file system holds at the top when nothing was written there.
PAGE_ROOT = ["data", "dev", "home", "proc", "tmp"]


def packed_data(build_web):
    """The desktop build's data set that the page packs: CORVID_DATA_DIR of the page's build."""
    with open(os.path.join(build_web, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("CORVID_DATA_DIR:"):
                return line.split("=", 1)[1].strip()
    raise SystemExit("no CORVID_DATA_DIR in " + build_web + "/CMakeCache.txt")


def checks(browser, check, origin, golden, build_web, figures, native):
    """Everything asked of the page in one browser."""
    kind = browser.name
    base = origin + "/site/index.html"

    # The whole show in virtual time at 5 fps: every frame's hash as the desktop's golden file has it.
    browser.open(base + "?host=capture,fps=5")
    ended = wait_for(browser, "document.body.dataset.exit", 180, step=0.5)
    lines = page_text(browser, "capture").split()
    got = [" ".join(lines[i:i + 3]) for i in range(0, len(lines), 3)]
    want = [l for l in open(golden).read().splitlines() if l]
    differing = [(w, g) for w, g in zip(want, got) if w != g]
    check(ended == "0" and len(got) == len(want) and not differing,
          f"the page's capture gives the {len(want)} golden frame hashes",
          f"capture: exit {ended}, {len(got)} of {len(want)} frames, {len(differing)} differ"
          + "".join(f"\n  kept '{w}', page '{g}'" for w, g in differing[:5]))
    if figures:
        print(f"{kind}: capture timing (5 fps, hash lines):", page_text(browser, "timing"))

    # A long capture writes its lines once a second. The whole show at 70 frames a second:
    # with its hash lines, the time the page spends outside the program (drawing, writing
    # the lines) stays under half the run without them, so that the capture takes at most 1.5
    # times as long but for the program's own work on the hashes (busy-ms).
    runs = {}
    for words in ("capture,fps=70,noframes", "capture,fps=70"):
        browser.open(base + "?host=" + words)
        ended = wait_for(browser, "document.body.dataset.exit", 300, step=0.5)
        runs[words] = timing_figures(browser) if ended == "0" else None
        if figures:
            print(f"{kind}: capture timing (70 fps, {words}):", page_text(browser, "timing"))
    bare, lined = runs["capture,fps=70,noframes"], runs["capture,fps=70"]
    page_ms = lined["run-ms"] - lined["busy-ms"] if bare and lined else None
    check(page_ms is not None and page_ms <= 0.5 * bare["run-ms"],
          f"70 fps capture: {lined['run-ms']:.0f} ms with hash lines ({page_ms:.0f} ms of it the page's),"
          f" {bare['run-ms']:.0f} ms without" if page_ms is not None else "",
          f"70 fps capture: with hash lines {lined}, without {bare}")

    if figures:
        # Each scene's frame, timed by the loop that also builds for the desktop.
        browser.open(origin + "/build/bench.html?host=capture")
        wait_for(browser, "document.body.dataset.exit", 300, step=0.5)
        print(f"{kind}: scene frames in the page:\n" + page_text(browser, "output"))
        if native and kind == "chromium":
            # The same figures of the desktop build beside them.
            with tempfile.TemporaryDirectory() as capture:
                env = dict(os.environ, CORVID_HOST=f"monitor=headless capture={capture} fps=70 noframes")
                start = time.monotonic()
                subprocess.run([os.path.join(native, "corvid-demo")], env=env, stdout=subprocess.DEVNULL, check=True)
                print(f"desktop capture (70 fps, noframes): {1000 * (time.monotonic() - start):.0f} ms")
            bench = subprocess.run([os.path.join(native, "corvid-bench"), os.path.abspath(build_web)],
                                   stdout=subprocess.PIPE, text=True, check=True)
            print("scene frames on the desktop:\n" + bench.stdout)

    # The page before the start: the flash warning, the status readable (4.5:1 at least against
    # the black page), the picture named, the buttons 44 px at least.
    browser.open(base)
    wait_ready(browser)
    looks = browser.evaluate("""(() => {
        const lum = (c) => { const v = c / 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
        const s = getComputedStyle(document.getElementById('status'));
        const [r, g, b] = s.color.match(/\\d+(\\.\\d+)?/g).map(Number);
        const o = Number(s.opacity);
        const l = 0.2126 * lum(r * o) + 0.7152 * lum(g * o) + 0.0722 * lum(b * o);
        const box = document.getElementById('fullscreen').getBoundingClientRect();
        return { contrast: (l + 0.05) / 0.05, name: document.getElementById('canvas').getAttribute('aria-label'),
                 start: document.getElementById('start').textContent, w: box.width, h: box.height };
      })()""")
    check(looks and "flashing light" in looks["start"] and looks["start"].startswith("Click") and looks["contrast"] >= 4.5
          and looks["name"] and min(looks["w"], looks["h"]) >= 44,
          f"before the start: '{looks and looks['start']}', the status at {looks and looks['contrast']:.1f}:1, "
          f"the picture named, the buttons {looks and looks['w']:.0f} x {looks and looks['h']:.0f} px",
          f"before the start: {looks}")

    # A live run from the keyboard: Tab reaches the start button, Enter starts the show, a
    # picture that is not black within 8 s; Tab then reaches the end button while the show runs
    # (and shows it), where Escape is the button's and not the show's; given back the focus, the
    # show takes Escape: the farewell, and nothing in the console.
    browser.key("Tab")
    focused = browser.evaluate("document.activeElement && document.activeElement.id")
    clicked = time.monotonic()  # Enter runs the show's start-up before it returns
    browser.key("Enter")
    lit = wait_for(browser, """(() => {
        const c = document.getElementById('canvas');
        if (document.getElementById('screen').hidden) return false;
        const p = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        for (let i = 0; i < p.length; i += 4) if (p[i] | p[i + 1] | p[i + 2]) return true;
        return false;
      })()""", 8)
    seconds = time.monotonic() - clicked
    check(lit, f"Tab, then Enter start the show: a picture {seconds:.1f} s after Enter",
          f"live: Tab focused '{focused}', and no picture other than black within 8 s of Enter")
    time.sleep(1)
    reached = []
    for _ in range(4):
        browser.key("Tab")
        reached.append(browser.evaluate("document.activeElement ? document.activeElement.id || document.activeElement.tagName : ''"))
        if reached[-1] == "end":
            break
    time.sleep(0.5)
    shown = browser.evaluate("getComputedStyle(document.getElementById('controls')).opacity")
    browser.key("Escape")
    time.sleep(0.7)
    still = not browser.evaluate("document.body.dataset.exit")
    check(reached[-1:] == ["end"] and shown == "1" and still,
          f"Tab reaches the controls while the show runs ({' -> '.join(reached)}), shown, Escape there is not the show's",
          f"live: Tab went {reached}, the controls' opacity {shown}, the show {'ran on' if still else 'ended'} at Escape on a button")
    browser.evaluate("document.getElementById('canvas').focus(), true")
    ended = end_with_escape(browser)
    time.sleep(0.3)  # what the end may still throw
    output = page_text(browser, "output")
    check(ended == "0" and FAREWELL in output, "Escape ends the show with the farewell text in the page",
          f"live: Escape gave exit {ended}, page text: {output[-300:]!r}")
    errors = browser.errors()
    check(not errors, "no uncaught exception, console error or failed request through the run",
          "live: the console has " + "; ".join(errors[:5]))
    if figures:
        print(f"{kind}: live timing:", page_text(browser, "timing"))
        print(f"{kind}: live audio:", browser.evaluate(
            "(() => { const c = Module.corvidAudioContext; return c ? `${c.state} rate ${c.sampleRate} "
            "base ${c.baseLatency} output ${c.outputLatency}` : 'none'; })()"))

    # The ticks come from the audio clock at 70 a second: a key scripted at tick 350 ends
    # the show 5 s after the tick starts (the start-up before it takes well under a second).
    browser.open(base + "?host=keys=esc@tick:350")
    wait_ready(browser)
    clicked = time.monotonic()
    click_start(browser)
    ended = wait_for(browser, "document.body.dataset.exit", 20, step=0.05)
    seconds = time.monotonic() - clicked
    check(ended == "0" and 4.9 <= seconds <= 9, f"350 ticks of the audio clock, {seconds:.2f} s from the click to the end",
          f"live: 350 ticks took {seconds:.2f} s to the end (exit {ended}), not 5 s and a start-up")

    # Each address trick: one refusal line, the show live, nothing written anywhere.
    for what, words in ADDRESS_TRICKS:
        browser.open(base + "?host=" + words)
        wait_ready(browser)
        click_start(browser)
        live = wait_for(browser, "Module.corvidTiming.firstFrameMs >= 0 && !document.getElementById('screen').hidden", 8)
        ended = end_with_escape(browser)
        refusals = [l for l in page_text(browser, "output").splitlines() if l.startswith("CORVID_HOST:")]
        files = browser.evaluate("""JSON.stringify([FS.readdir('/').filter(n => n !== '.' && n !== '..').sort(),
            FS.stat('/data/coo2.it').size])""")
        written = json.loads(files) if files else None
        want_size = os.path.getsize(os.path.join(packed_data(build_web), "coo2.it"))
        check(live and ended == "0" and len(refusals) == 1 and page_text(browser, "capture") == ""
              and written == [PAGE_ROOT, want_size],
              f"{what} ({urllib.parse.unquote(words)!r}): refused with one line, played live, nothing written",
              f"{what}: live {live}, exit {ended}, refusal lines {refusals}, file system {written}")

    # 16 000 unknown words: their warnings do not hold up the show.
    browser.open(base + "?host=" + ",".join(["x"] * 16000))
    wait_ready(browser)
    clicked = click_start(browser)
    shown = wait_for(browser, "Module.corvidTiming.firstFrameMs >= 0", 10, step=0.05)
    first = browser.evaluate("Module.corvidTiming.firstFrameMs") - clicked if shown else None
    ended = end_with_escape(browser)
    output = page_text(browser, "output")
    check(first is not None and first <= 3000 and ended == "0" and "15984 more warnings not shown" in output,
          f"16 000 unknown words: the first frame {first:.0f} ms after the click" if first is not None else "",
          f"16 000 unknown words: first frame {first} ms after the click, exit {ended}, output ends {output[-200:]!r}")

    # One adapter name of 60 000 characters (the test's server reads a request line of 64 KB at
    # most): one line of at most 255 that says what it is.
    browser.open(base + "?host=adapter=" + "A" * 60000)
    wait_ready(browser)
    click_start(browser)
    wait_for(browser, "Module.corvidTiming.firstFrameMs >= 0", 10, step=0.05)
    ended = end_with_escape(browser)
    said = [l for l in page_text(browser, "output").splitlines() if l.startswith("CORVID_HOST:")]
    check(ended == "0" and len(said) == 1 and len(said[0]) <= 255 and "unknown adapter" in said[0],
          f"a 60 000-character adapter: one line of {len(said[0]) if said else 0} characters, '{said[0][:40] if said else ''}...'",
          f"a 60 000-character adapter: exit {ended}, lines {[l[:80] + f' ({len(l)})' for l in said]}")

    # A slow link (2 MB/s, the gzip twins where the browser takes them): the download's progress
    # shows in the megabytes of the files as built, a click made meanwhile keeps "loading" in
    # sight and starts the show once it is ready, and the end button (the Escape of a device
    # without keys) ends it.
    sizes = sum(os.path.getsize(os.path.join(build_web, "site", n)) for n in ("corvid-demo.data", "corvid-demo.wasm"))
    browser.open(origin + "/slow/index.html")
    progress = wait_for(browser, "(s => s && /loading .* MB \\(\\d+ %\\)/.test(s.textContent) && s.textContent)"
                                 "(document.getElementById('status'))", 10, step=0.05)
    click_start(browser)
    waiting = browser.evaluate("(b => !b.hidden && b.textContent.includes('loading'))(document.getElementById('start'))")
    live = wait_for(browser, "Module.corvidTiming.firstFrameMs >= 0", 20)
    time.sleep(0.5)
    browser.evaluate("document.getElementById('end').click(), true")
    ended = wait_for(browser, "document.body.dataset.exit", 10)
    unit = f"of {sizes / 1048576:.1f} MB"
    check(progress and unit in progress and waiting and live and ended == "0",
          f"slow link: '{progress}', a click while loading starts the show when ready, the end button ends it",
          f"slow link: progress {progress!r} (not '{unit}'), loading kept in sight {waiting}, live {live}, exit {ended}")

    # The page as a player. A capture from 60 s gives the golden hash lines from frame 301 on.
    browser.open(base + "?host=capture,fps=5,from=60")
    ended = wait_for(browser, "document.body.dataset.exit", 60, step=0.5)
    lines = page_text(browser, "capture").split()
    got = [" ".join(lines[i:i + 3]) for i in range(0, len(lines), 3)]
    rest = want[300:]
    check(ended == "0" and got == rest, f"a capture from=60 gives the {len(rest)} golden hashes from frame 301 on",
          f"capture from 60: exit {ended}, {len(got)} lines, first {got[:1]}, want {rest[:1]}")
    # #t=1:40 opens the show there; Tab reaches the seek bar, whose arrow keys move it 5 s; a
    # seek lands within one frame of the moment asked for (60 frames a second).
    browser.open(base + "#t=1:40")
    wait_ready(browser)
    click_start(browser)
    landed = wait_for(browser, "Module.corvidPlayer.landed >= 0 ? String(Module.corvidPlayer.landed) : ''", 15, step=0.05)
    landed = float(landed) if landed else None
    check(landed and abs(landed - 100) <= 1 / 60, f"#t=1:40 opens the show at {landed:.3f} s" if landed else "",
          f"#t=1:40: the show opened at {landed}")
    marks = browser.evaluate("document.querySelectorAll('.player-mark').length")
    tabs = 0
    while tabs < 12 and browser.evaluate("document.activeElement && document.activeElement.id") != "player-seek":
        browser.key("Tab")
        tabs += 1
    on_bar = browser.evaluate("document.activeElement && document.activeElement.id") == "player-seek"
    browser.evaluate("Module.corvidPlayer.landed = -1, true")
    before = browser.evaluate("Module.corvidPlayer.now")
    browser.key("ArrowRight")
    moved = wait_for(browser, "Module.corvidPlayer.landed >= 0 ? String(Module.corvidPlayer.landed) : ''", 20, step=0.05)
    state = browser.evaluate("JSON.stringify(Module.corvidPlayer)")
    moved = float(moved) if moved else None
    check(marks == 14 and on_bar and moved and abs(moved - (before + 5)) <= 1 / 60 + 0.05,
          f"14 scene marks; Tab reaches the seek bar ({tabs} presses), its arrow key moves the show "
          f"from {before:.2f} to {moved:.2f} s" if moved else "",
          f"player: {marks} marks, seek bar focused {on_bar} after {tabs} tabs, {before} s moved to {moved}: {state}")
    browser.evaluate("document.getElementById('canvas').focus(), true")  # the show's keys again
    end_with_escape(browser)
    if figures:
        # The replay behind from= and every seek, as bench_show's BM_ReplayPerShowSecond takes it
        # on the desktop (30 s and 110 s of show at 60 frames a second): here the page's wall time
        # from the first frame replayed unseen to the first one seen.
        for seconds in (30, 110):
            browser.open(base + f"?host=from={seconds}")
            wait_ready(browser)
            click_start(browser)
            replay = wait_for(browser, "Module.corvidPlayer.replayMs >= 0 ? JSON.stringify(Module.corvidPlayer) : ''",
                              30, step=0.05)
            if replay:
                replay = json.loads(replay)
                print(f"{kind}: replay to {replay['landed']:.2f} s: {replay['replayMs']:.0f} ms,"
                      f" {replay['replayMs'] / replay['landed']:.2f} ms per second of show")
            else:
                print(f"{kind}: replay to {seconds} s: not measured")
            end_with_escape(browser)

    # A press on the faded end button only shows it; the next one ends the show. Where the system
    # asks for less motion on a touch screen, the start says "tap", and the first press asks.
    calm = BROWSERS[kind](env=browser.sound_env, calm_touch=True)
    try:
        calm.open(base)
        wait_ready(calm)
        first_text = page_text(calm, "start")
        click_start(calm)
        asked = page_text(calm, "start")
        started_at_once = calm.evaluate("Module.corvidTiming.startMs > 0")
        click_start(calm)
        live = wait_for(calm, "Module.corvidTiming.firstFrameMs >= 0", 10)
        faded = wait_for(calm, "document.body.classList.contains('idle') && "
                               "getComputedStyle(document.getElementById('controls')).opacity === '0'", 6)
        box = calm.evaluate("(r => [r.x + r.width / 2, r.y + r.height / 2])(document.getElementById('end').getBoundingClientRect())")
        calm.tap_at(*box)
        time.sleep(1)
        ran_on = not calm.evaluate("document.body.dataset.exit")
        calm.tap_at(*box)
        ended = wait_for(calm, "document.body.dataset.exit", 10)
    finally:
        calm.stop()
    check(first_text.startswith("Tap") and "flashing" in first_text and "again" in asked and not started_at_once
          and live and faded and ran_on and ended == "0",
          f"less motion on a touch screen: '{first_text}', then '{asked}'; a press on the faded end button only shows it",
          f"less motion, touch: start '{first_text}', after one press '{asked}' (started {started_at_once}), live {live}, "
          f"faded {faded}, ran on after a press on the faded button {ran_on}, exit {ended}")

    # Downloads cut at 30 % (HTTP/1.0 with the whole length, or without a length, the data set or
    # the program): the page's one line and the try again button, which then loads the show.
    for how in ("length/data", "close/data", "length/wasm", "close/wasm"):
        browser.open(f"{origin}/cut/{how}/index.html")
        said = wait_for(browser, "document.body.dataset.failed === '1' || document.body.dataset.ready === '1'", 20)
        output = page_text(browser, "output")
        lines = [l for l in output.splitlines() if l]
        retry = browser.evaluate("!document.getElementById('retry').hidden")
        start = page_text(browser, "start")
        ok = said and len(lines) == 1 and "could not be loaded" in lines[0] and retry \
            and browser.evaluate("document.body.dataset.ready") is None
        again = None
        if ok and how == "close/data":
            browser.evaluate("document.getElementById('retry').click(), true")
            time.sleep(0.5)
            again = wait_ready(browser)
            ok = ok and again
        check(ok, f"cut at 30 % ({how}): '{lines[0] if lines else ''}'" + (", try again loads the show" if again else ""),
              f"cut at 30 % ({how}): lines {lines}, try again shown {retry}, start '{start}', ready after try again {again}")

    # A server without types for .wasm and .data (busybox httpd): the page plays, the program
    # fetched once.
    server_sent = browser.server_sent
    server_sent.clear()
    browser.open(origin + "/untyped/index.html")
    ready = wait_ready(browser)
    fetched = dict(server_sent)
    check(ready and fetched.get("corvid-demo.wasm", [0])[0] == 1 and fetched.get("corvid-demo.data", [0])[0] == 1,
          "a server without types for .wasm and .data: the page is ready, each fetched once",
          f"untyped: ready {ready}, requests {fetched}")

    # A repeat visit through the documented server set-up loads nothing again: every file comes
    # back unchanged (a 304 without its body).
    browser.open(origin + "/served/index.html")
    first = wait_ready(browser)
    server_sent.clear()
    browser.open("about:blank")
    browser.open(origin + "/served/index.html")
    second = wait_ready(browser)
    again = {name: got for name, got in server_sent.items()}
    check(first and second and sum(b for _, b in again.values()) == 0,
          f"a repeat visit: ready again with {sum(n for n, _ in again.values())} requests and no file sent again",
          f"repeat visit: ready {first}, {second}; sent again {again}")

    # A data set that cannot be downloaded: said in the page.
    browser.open(origin + "/nodata/index.html")
    said = wait_for(browser, "document.getElementById('output').textContent.includes('could not be loaded')", 15)
    check(said, "a 404 on the data set is said in the page",
          f"no data set: the page says {page_text(browser, 'output')!r}, status {page_text(browser, 'status')!r}")

    # Opened as a file: Chromium fetches nothing from there, and the page says how to serve it;
    # Firefox plays it.
    browser.open("file://" + os.path.abspath(os.path.join(build_web, "site", "index.html")))
    if kind == "chromium":
        said = wait_for(browser, "document.body.dataset.failed === '1'", 15)
        lines = [l for l in page_text(browser, "output").splitlines() if l]
        check(said and len(lines) == 1 and "web server" in lines[0] and "make serve" in lines[0],
              f"opened as a file: '{lines[0] if lines else ''}'", f"file://: the page says {lines}")
    else:
        ready = wait_ready(browser)
        check(ready, "opened as a file, the page is ready", f"file://: not ready, the page says {page_text(browser, 'output')!r}")


def main():
    args = sys.argv[1:]
    wanted = args[args.index("--browser") + 1] if "--browser" in args[:-1] else None
    if len(args) < 2 or (wanted and wanted not in BROWSERS):
        print("usage: browser_test.py BUILD_WEB GOLDEN_FILE [--browser chromium|firefox] [--figures [--native BUILD]]",
              file=sys.stderr)
        return 2
    build_web, golden = args[0], args[1]
    site = os.path.join(build_web, "site")
    figures = "--figures" in args[2:]
    native = args[args.index("--native") + 1] if "--native" in args[2:-1] else None
    # A test ended from outside still stops what it started (the finally below).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    failures = []
    passed = 0
    kind = ""

    def check(ok, good, bad):
        nonlocal passed
        if ok:
            passed += 1
            print(f"ok: {kind}{': ' if kind else ''}{good}", flush=True)
        else:
            failures.append(f"{kind}{': ' if kind else ''}{bad}")
            print(f"FAILED: {failures[-1]}", flush=True)

    # The site folder: the page's files and nothing of the build tree.
    found = set(os.listdir(site)) if os.path.isdir(site) else set()
    check(found == SITE_FILES | SITE_TWINS, f"{site} holds the page's {len(SITE_FILES)} files, their twins and nothing else",
          f"site: {site} holds {sorted(found)}, not {sorted(SITE_FILES | SITE_TWINS)}")

    # Served: /site/ the page; /nodata/ the same page without its data set; /build/ the build
    # tree, for the scene-frame page of --figures; the rest as TestHandler says.
    root = tempfile.mkdtemp(prefix="corvid-web-")
    os.symlink(os.path.abspath(site), os.path.join(root, "site"))
    os.symlink(os.path.abspath(build_web), os.path.join(root, "build"))
    os.mkdir(os.path.join(root, "nodata"))
    for name in SITE_FILES - {"corvid-demo.data"}:
        os.symlink(os.path.abspath(os.path.join(site, name)), os.path.join(root, "nodata", name))
    server = serve(root, TestHandler)
    origin = f"http://127.0.0.1:{server.server_address[1]}"
    browsers = installed_browsers(wanted)
    try:
        for kind in browsers:
            started = time.monotonic()
            sound = SoundServer() if kind == "firefox" and shutil.which("pulseaudio") else None
            browser = None
            try:
                browser = BROWSERS[kind](env=sound.env if sound else None)
                browser.server_sent = server.sent
                browser.sound_env = sound.env if sound else None
                checks(browser, check, origin, golden, build_web, figures, native)
            except (RuntimeError, OSError, subprocess.SubprocessError) as e:
                check(False, "", f"stopped: {e}")
            finally:
                if browser:
                    browser.stop()
                if sound:
                    sound.stop()
            print(f"browser: {kind} took {time.monotonic() - started:.0f} s", flush=True)
    finally:
        server.shutdown()
        server.server_close()
        subprocess.run(["rm", "-rf", root], check=False)
    kind = ""
    for f in failures:
        print("FAILED:", f)
    print(f"browser ({', '.join(browsers) or 'none installed'}): {passed} passed, {len(failures)} failed")
    return 1 if failures or not browsers else 0


if __name__ == "__main__":
    sys.exit(main())
