#!/usr/bin/env python3
# tests/web/browser_test.py: the page in headless Chromium over loopback: the 5 fps capture against the golden hashes, a live run that shows a picture and ends at Escape, and the 70 Hz ticks of the audio clock.
#
# Usage: browser_test.py BUILD_WEB GOLDEN_FILE [--figures [--native BUILD]]
# It starts a loopback web server and one browser, talks to the browser through its
# debugging pipe, and stops both by their process ids at the end. --figures prints the page's
# timing lines for bench/RESULTS.md: the captures' times, each scene's frame (build-web/bench.html),
# the live run's load to first frame; with --native, the desktop build's capture time and scene
# frames beside them (BUILD holds corvid-demo and corvid-bench, the data set is beside BUILD_WEB).
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

FAREWELL = "thanks for watching - the corvid crew"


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
        self.send("Page.navigate", {"url": url})

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        return result.get("result", {}).get("value")

    def key(self, key, code, keycode):
        for kind in ("keyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent", {"type": kind, "key": key, "code": code,
                                                 "windowsVirtualKeyCode": keycode, "nativeVirtualKeyCode": keycode})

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


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    if len(sys.argv) < 3:
        print("usage: browser_test.py BUILD_WEB GOLDEN_FILE [--figures [--native BUILD]]", file=sys.stderr)
        return 2
    site, golden = sys.argv[1], sys.argv[2]
    figures = "--figures" in sys.argv[3:]
    native = sys.argv[sys.argv.index("--native") + 1] if "--native" in sys.argv[3:-1] else None
    # A test ended from outside still stops what it started (the finally below).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    port = free_port()
    server = subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.1", str(port)], cwd=site,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    browser = None
    failures = []
    passed = 0
    try:
        for _ in range(50):  # the server is up once it accepts
            try:
                socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
                break
            except OSError:
                time.sleep(0.1)
        base = f"http://127.0.0.1:{port}/index.html"
        browser = Browser()

        # The whole show in virtual time at 5 fps: every frame's hash as the desktop's golden file has it.
        browser.open(base + "?host=capture,fps=5")
        ended = wait_for(browser, "document.body.dataset.exit", 120, step=0.5)
        lines = (browser.evaluate("document.getElementById('capture').textContent") or "").split()
        got = [" ".join(lines[i:i + 3]) for i in range(0, len(lines), 3)]
        want = [l for l in open(golden).read().splitlines() if l]
        differing = [(w, g) for w, g in zip(want, got) if w != g]
        if ended != "0" or len(got) != len(want) or differing:
            failures.append(f"capture: exit {ended}, {len(got)} of {len(want)} frames, {len(differing)} differ"
                            + "".join(f"\n  kept '{w}', page '{g}'" for w, g in differing[:5]))
        else:
            passed += 1
            print(f"ok: the page's capture gives the {len(want)} golden frame hashes")
        if figures:
            print("capture timing (5 fps, hash lines):", browser.evaluate("document.getElementById('timing').textContent"))
            # The whole show at 70 frames a second, nothing written.
            browser.open(base + "?host=capture,fps=70,noframes")
            wait_for(browser, "document.body.dataset.exit", 300, step=0.5)
            print("capture timing (70 fps, noframes):", browser.evaluate("document.getElementById('timing').textContent"))
            # Each scene's frame, timed by the loop that also builds for the desktop.
            browser.open(f"http://127.0.0.1:{port}/bench.html?host=capture")
            wait_for(browser, "document.body.dataset.exit", 300, step=0.5)
            print("scene frames in the page:\n" + (browser.evaluate("document.getElementById('output').textContent") or ""))
            if native:
                # The same figures of the desktop build beside them.
                with tempfile.TemporaryDirectory() as capture:
                    env = dict(os.environ, CORVID_HOST=f"monitor=headless capture={capture} fps=70 noframes")
                    start = time.monotonic()
                    subprocess.run([os.path.join(native, "corvid-demo")], env=env, stdout=subprocess.DEVNULL, check=True)
                    print(f"desktop capture (70 fps, noframes): {1000 * (time.monotonic() - start):.0f} ms")
                bench = subprocess.run([os.path.join(native, "corvid-bench"), os.path.dirname(os.path.abspath(site))],
                                       stdout=subprocess.PIPE, text=True, check=True)
                print("scene frames on the desktop:\n" + bench.stdout)

        # A live run: the start click, a picture that is not black within 8 s, Escape, the farewell.
        browser.open(base)
        wait_for(browser, "(b => b !== null && !b.disabled)(document.getElementById('start'))", 20)
        clicked = time.monotonic()  # the click runs the show's start-up before it returns
        browser.evaluate("document.getElementById('start').click(), true")
        lit = wait_for(browser, """(() => {
            const c = document.getElementById('canvas');
            if (c.hidden) return false;
            const p = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            for (let i = 0; i < p.length; i += 4) if (p[i] | p[i + 1] | p[i + 2]) return true;
            return false;
          })()""", 8)
        seconds = time.monotonic() - clicked
        if not lit:
            failures.append("live: no picture other than black within 8 s of the click")
        else:
            print(f"ok: a picture {seconds:.1f} s after the click")
            passed += 1
        time.sleep(1)
        browser.key("Escape", "Escape", 27)
        ended = wait_for(browser, "document.body.dataset.exit", 10)
        output = browser.evaluate("document.getElementById('output').textContent") or ""
        if ended != "0" or FAREWELL not in output:
            failures.append(f"live: Escape gave exit {ended}, page text: {output[-300:]!r}")
        else:
            passed += 1
            print("ok: Escape ends the show with the farewell text in the page")
        # The ticks come from the audio clock at 70 a second: a key scripted at tick 350 ends
        # the show 5 s after the tick starts (the start-up before it takes well under a second).
        browser.open(base + "?host=keys=esc@tick:350")
        wait_for(browser, "(b => b !== null && !b.disabled)(document.getElementById('start'))", 20)
        clicked = time.monotonic()
        browser.evaluate("document.getElementById('start').click(), true")
        ended = wait_for(browser, "document.body.dataset.exit", 20, step=0.05)
        seconds = time.monotonic() - clicked
        if ended != "0" or not 4.9 <= seconds <= 9:
            failures.append(f"live: 350 ticks took {seconds:.2f} s to the end (exit {ended}), not 5 s and a start-up")
        else:
            passed += 1
            print(f"ok: 350 ticks of the audio clock, {seconds:.2f} s from the click to the end")
        if figures:
            print("live timing:", browser.evaluate("document.getElementById('timing').textContent"))
            print("live audio:", browser.evaluate(
                "(() => { const c = Module.corvidAudioContext; return c ? `${c.state} rate ${c.sampleRate} "
                "base ${c.baseLatency} output ${c.outputLatency}` : 'none'; })()"))
    finally:
        if browser:
            browser.stop()
        server.terminate()
        server.wait()
    for f in failures:
        print("FAILED:", f)
    print(f"browser: {passed} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
