#!/usr/bin/env python3
# tests/web/browser_test.py: the page in headless Chromium over loopback: the 5 fps capture against the golden hashes, a live run started from the keyboard that shows a picture and ends at Escape with a clean console, the 70 Hz ticks of the audio clock, hostile addresses, long output, a long capture, a missing data set and the site folder.
#
# Usage: browser_test.py BUILD_WEB GOLDEN_FILE [--figures [--native BUILD]]
# It serves BUILD_WEB/site (and, beside it, the same page without its data set) from a loopback
# web server on a thread of its own, starts one browser, talks to it through its debugging
# pipe, and stops the browser by its process id and the server at the end. --figures prints the page's
# timing lines for bench/RESULTS.md: the captures' times, each scene's frame (build-web/bench.html),
# the live run's load to first frame; with --native, the desktop build's capture time and scene
# frames beside them (BUILD holds corvid-demo and corvid-bench, the data set is beside BUILD_WEB).
import functools
import http.server
import json
import os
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


class Browser:
    """One Chromium, driven over --remote-debugging-pipe (fd 3 in, fd 4 out): headless, or headed
    full screen on the display of `env` (the page's live test), where only a real click starts sound."""

    def __init__(self, headed=False, env=None):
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

    def key(self, key, code, keycode, text=None):
        for kind in ("keyDown", "keyUp"):
            event = {"type": kind, "key": key, "code": code, "windowsVirtualKeyCode": keycode,
                     "nativeVirtualKeyCode": keycode}
            if text and kind == "keyDown":
                event["text"] = text
            self.send("Input.dispatchKeyEvent", event)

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


def serve(root):
    """A loopback web server of the folder root on a free port, answering on a thread of its own."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietHandler, directory=root))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def wait_ready(browser, seconds=20):
    return wait_for(browser, "document.body.dataset.ready === '1'", seconds)


def click_start(browser):
    """Clicks the start button; the page's clock at the click, in milliseconds."""
    return browser.evaluate("(() => { const t = performance.now(); document.getElementById('start').click(); return t; })()")


def end_with_escape(browser):
    browser.key("Escape", "Escape", 27)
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


def main():
    if len(sys.argv) < 3:
        print("usage: browser_test.py BUILD_WEB GOLDEN_FILE [--figures [--native BUILD]]", file=sys.stderr)
        return 2
    build_web, golden = sys.argv[1], sys.argv[2]
    site = os.path.join(build_web, "site")
    figures = "--figures" in sys.argv[3:]
    native = sys.argv[sys.argv.index("--native") + 1] if "--native" in sys.argv[3:-1] else None
    # A test ended from outside still stops what it started (the finally below).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    failures = []
    passed = 0

    def check(ok, good, bad):
        nonlocal passed
        if ok:
            passed += 1
            print("ok:", good)
        else:
            failures.append(bad)

    # The site folder: the page's files and nothing of the build tree.
    found = set(os.listdir(site)) if os.path.isdir(site) else set()
    check(found == SITE_FILES | SITE_TWINS, f"{site} holds the page's {len(SITE_FILES)} files, their twins and nothing else",
          f"site: {site} holds {sorted(found)}, not {sorted(SITE_FILES | SITE_TWINS)}")

    # Served: /site/ the page; /nodata/ the same page without its data set; /build/ the build
    # tree, for the scene-frame page of --figures.
    root = tempfile.mkdtemp(prefix="corvid-web-")
    os.symlink(os.path.abspath(site), os.path.join(root, "site"))
    os.symlink(os.path.abspath(build_web), os.path.join(root, "build"))
    os.mkdir(os.path.join(root, "nodata"))
    for name in SITE_FILES - {"corvid-demo.data"}:
        os.symlink(os.path.abspath(os.path.join(site, name)), os.path.join(root, "nodata", name))
    server = serve(root)
    browser = None
    try:
        origin = f"http://127.0.0.1:{server.server_address[1]}"
        base = origin + "/site/index.html"
        browser = Browser()

        # The whole show in virtual time at 5 fps: every frame's hash as the desktop's golden file has it.
        browser.open(base + "?host=capture,fps=5")
        ended = wait_for(browser, "document.body.dataset.exit", 120, step=0.5)
        lines = page_text(browser, "capture").split()
        got = [" ".join(lines[i:i + 3]) for i in range(0, len(lines), 3)]
        want = [l for l in open(golden).read().splitlines() if l]
        differing = [(w, g) for w, g in zip(want, got) if w != g]
        check(ended == "0" and len(got) == len(want) and not differing,
              f"the page's capture gives the {len(want)} golden frame hashes",
              f"capture: exit {ended}, {len(got)} of {len(want)} frames, {len(differing)} differ"
              + "".join(f"\n  kept '{w}', page '{g}'" for w, g in differing[:5]))
        if figures:
            print("capture timing (5 fps, hash lines):", page_text(browser, "timing"))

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
                print(f"capture timing (70 fps, {words}):", page_text(browser, "timing"))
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
            print("scene frames in the page:\n" + page_text(browser, "output"))
            if native:
                # The same figures of the desktop build beside them.
                with tempfile.TemporaryDirectory() as capture:
                    env = dict(os.environ, CORVID_HOST=f"monitor=headless capture={capture} fps=70 noframes")
                    start = time.monotonic()
                    subprocess.run([os.path.join(native, "corvid-demo")], env=env, stdout=subprocess.DEVNULL, check=True)
                    print(f"desktop capture (70 fps, noframes): {1000 * (time.monotonic() - start):.0f} ms")
                bench = subprocess.run([os.path.join(native, "corvid-bench"), os.path.abspath(build_web)],
                                       stdout=subprocess.PIPE, text=True, check=True)
                print("scene frames on the desktop:\n" + bench.stdout)

        # A live run from the keyboard: Tab reaches the start button, Enter starts the show, a
        # picture that is not black within 8 s, Escape, the farewell, and nothing in the console.
        browser.open(base)
        wait_ready(browser)
        browser.key("Tab", "Tab", 9)
        focused = browser.evaluate("document.activeElement && document.activeElement.id")
        clicked = time.monotonic()  # Enter runs the show's start-up before it returns
        browser.key("Enter", "Enter", 13, "\r")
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
        ended = end_with_escape(browser)
        time.sleep(0.3)  # what the end may still throw
        output = page_text(browser, "output")
        check(ended == "0" and FAREWELL in output, "Escape ends the show with the farewell text in the page",
              f"live: Escape gave exit {ended}, page text: {output[-300:]!r}")
        errors = browser.errors()
        check(not errors, "no uncaught exception, console error or failed request through the run",
              "live: the console has " + "; ".join(errors[:5]))
        if figures:
            print("live timing:", page_text(browser, "timing"))
            print("live audio:", browser.evaluate(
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

        # A slow link (16 Mbit/s): the download's progress shows, a click made meanwhile keeps
        # "loading" in sight and starts the show once it is ready, and the end button (the
        # Escape of a device without keys) ends it.
        browser.open("about:blank")
        browser.send("Network.enable")
        browser.send("Network.setCacheDisabled", {"cacheDisabled": True})  # the earlier runs' copies
        browser.send("Network.emulateNetworkConditions", {"offline": False, "latency": 10, "downloadThroughput": 2e6,
                                                          "uploadThroughput": 2e6})
        browser.send("Page.navigate", {"url": base})
        progress = wait_for(browser, "(s => s && /loading .* MB \\(\\d+ %\\)/.test(s.textContent) && s.textContent)"
                                     "(document.getElementById('status'))", 10, step=0.05)
        click_start(browser)
        waiting = browser.evaluate("(b => !b.hidden && b.textContent.includes('loading'))(document.getElementById('start'))")
        live = wait_for(browser, "Module.corvidTiming.firstFrameMs >= 0", 20)
        browser.send("Network.emulateNetworkConditions", {"offline": False, "latency": 0, "downloadThroughput": -1,
                                                          "uploadThroughput": -1})
        browser.send("Network.disable")
        time.sleep(0.5)
        browser.evaluate("document.getElementById('end').click(), true")
        ended = wait_for(browser, "document.body.dataset.exit", 10)
        check(progress and waiting and live and ended == "0",
              f"slow link: '{progress}', a click while loading starts the show when ready, the end button ends it",
              f"slow link: progress {progress!r}, loading kept in sight {waiting}, live {live}, exit {ended}")

        # A data set that cannot be downloaded: said in the page.
        browser.open(origin + "/nodata/index.html")
        said = wait_for(browser, "document.getElementById('output').textContent.includes('could not be loaded')", 15)
        check(said, "a 404 on the data set is said in the page",
              f"no data set: the page says {page_text(browser, 'output')!r}, status {page_text(browser, 'status')!r}")
    finally:
        if browser:
            browser.stop()
        server.shutdown()
        server.server_close()
        subprocess.run(["rm", "-rf", root], check=False)
    for f in failures:
        print("FAILED:", f)
    print(f"browser: {passed} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
