# tests/web/marionette.py: Firefox driven over its own Marionette socket, with the same calls as the Chromium of browser_test.py (open, evaluate, key, errors, a tab in front, stop).
#
# Firefox starts with --marionette and a fresh profile whose prefs let it pick a free port, which
# it writes into the profile (MarionetteActivePort). A message is its length in bytes, a colon and
# a JSON array: [0, id, "WebDriver:Command", {parameters}] from here, [1, id, error, result] back.
# Every call has a deadline: a tab that stops answering fails the call instead of the test hanging.
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time

PREFS = {
    "marionette.port": 0,  # any free port, written into the profile
    "remote.prefs.recommended": True,  # no first-run pages, updates, telemetry or background requests
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.tabs.warnOnClose": False,
    "browser.sessionstore.resume_from_crash": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "app.update.disabledForTesting": True,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "full-screen-api.warning.timeout": 0,
    "app.normandy.enabled": False,
    "messaging-system.rsexperimentloader.enabled": False,
    # The page's console (its errors among it) goes to standard output, read by errors().
    "devtools.console.stdout.content": True,
}

KEYS = {"Tab": "\ue004", "Enter": "\ue007", "Escape": "\ue00c", "ArrowRight": "\ue014"}  # WebDriver's key codes


class Firefox:
    """One Firefox: headless, or headed full screen on the display of `env` (the live tests),
    where only a real click starts sound. `calm_touch`: a touch screen whose system asks for less
    motion. Stopped by its process id."""

    name = "firefox"

    def __init__(self, headed=False, env=None, calm_touch=False, timeout=15):
        self.profile = tempfile.mkdtemp(prefix="corvid-firefox-")
        self.log_path = os.path.join(self.profile, "console.log")
        everything = dict(PREFS)
        if not headed:
            everything["media.autoplay.default"] = 0  # a scripted click may start sound
        if calm_touch:
            everything.update({"ui.prefersReducedMotion": 1, "ui.primaryPointerCapabilities": 1,
                               "dom.maxtouchpoints.testing.value": 1, "dom.w3c_touch_events.enabled": 1})
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for key, value in everything.items():
                f.write(f"user_pref({json.dumps(key)}, {json.dumps(value)});\n")
        env = dict(env if env is not None else os.environ)
        env.setdefault("HOME", self.profile)
        args = ["firefox-esr", "--marionette", "--no-remote", "--new-instance", "--profile", self.profile]
        if headed:
            args.append("--kiosk")
        else:
            args.append("--headless")
            env["MOZ_HEADLESS"] = "1"
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen(args + ["about:blank"], env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL)
        self.timeout = timeout
        self.sock = None
        self.buffer = b""
        self.next_id = 0
        self.page = None
        self.front = None
        self.log_seen = 0
        try:
            self._connect()
            self.call("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {
                "acceptInsecureCerts": True, "pageLoadStrategy": "eager", "unhandledPromptBehavior": "accept"}}})
            self.call("WebDriver:SetTimeouts", {"script": 30000, "pageLoad": 60000})
            self.page = self.call("WebDriver:GetWindowHandle")
            if headed:
                # Without a window manager the kiosk window keeps its first size: the whole screen.
                screen = self.call("WebDriver:ExecuteScript", {"script": "return [screen.width, screen.height];", "args": []})
                self.call("WebDriver:SetWindowRect", {"x": 0, "y": 0, "width": screen[0], "height": screen[1]})
        except Exception:
            self.stop()
            raise

    def _connect(self):
        port_file = os.path.join(self.profile, "MarionetteActivePort")
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError(f"firefox ended at start (exit {self.process.returncode}): {self._log_text()[-500:]}")
            try:
                port = int(open(port_file).read().strip())
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
                break
            except (OSError, ValueError):
                time.sleep(0.1)
        else:
            raise RuntimeError("firefox opened no Marionette port within 60 s")
        self.sock.settimeout(self.timeout)
        hello = self._receive()
        if hello.get("marionetteProtocol") != 3:
            raise RuntimeError(f"unexpected Marionette greeting {hello}")

    def _receive(self):
        while True:
            colon = self.buffer.find(b":")
            if colon > 0:
                length = int(self.buffer[:colon])
                if len(self.buffer) >= colon + 1 + length:
                    body = self.buffer[colon + 1:colon + 1 + length]
                    self.buffer = self.buffer[colon + 1 + length:]
                    return json.loads(body)
            try:
                chunk = self.sock.recv(1 << 16)
            except socket.timeout:
                raise RuntimeError(f"firefox did not answer within {self.sock.gettimeout():.0f} s") from None
            if not chunk:
                raise RuntimeError("firefox closed its Marionette socket")
            self.buffer += chunk

    def call(self, command, params=None, timeout=None):
        """One command; its value (or the whole result when it has no single value)."""
        self.next_id += 1
        body = json.dumps([0, self.next_id, command, params or {}]).encode()
        self.sock.settimeout(timeout or self.timeout)
        self.sock.sendall(str(len(body)).encode() + b":" + body)
        while True:
            reply = self._receive()
            if reply[0] == 1 and reply[1] == self.next_id:
                break
        self.sock.settimeout(self.timeout)
        if reply[2]:
            raise RuntimeError(f"{command}: {reply[2].get('error')}: {reply[2].get('message', '')[:300]}")
        result = reply[3]
        return result.get("value", result) if isinstance(result, dict) else result

    def open(self, url):
        """The page at url in the first tab, its console read from here on."""
        if self.front:
            self.back_to_page()
        self.log.flush()
        self.log_seen = os.path.getsize(self.log_path)
        self.call("WebDriver:Navigate", {"url": url}, timeout=70)

    def evaluate(self, expression, timeout=None):
        return self.call("WebDriver:ExecuteScript", {"script": f"return ({expression});", "args": []}, timeout=timeout)

    def key(self, key, code=None, keycode=None, text=None):
        """Presses and releases a named key (Tab, Enter, Escape, ArrowRight) in the focused page."""
        value = KEYS[key]
        self.call("WebDriver:PerformActions", {"actions": [{"type": "key", "id": "keyboard", "actions": [
            {"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]}]})
        self.call("WebDriver:ReleaseActions")

    def tap_at(self, x, y):
        """A finger's tap at (x, y) of the page's viewport."""
        self.call("WebDriver:PerformActions", {"actions": [{"type": "pointer", "id": "finger",
            "parameters": {"pointerType": "touch"}, "actions": [
                {"type": "pointerMove", "x": int(x), "y": int(y), "origin": "viewport"},
                {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}]})
        self.call("WebDriver:ReleaseActions")

    def _log_text(self):
        try:
            self.log.flush()
            with open(self.log_path, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def errors(self):
        """The page's console errors and uncaught exceptions since it was opened."""
        text = self._log_text()[self.log_seen:]
        return [line for line in text.splitlines() if line.startswith(("console.error:", "JavaScript error:"))
                or "Uncaught" in line]

    def tab_in_front(self):
        """A blank tab in front of the page, which is then hidden."""
        self.front = self.call("WebDriver:NewWindow", {"type": "tab", "focus": True})["handle"]
        self.call("WebDriver:SwitchToWindow", {"handle": self.front, "focus": True})

    def back_to_page(self):
        """The tab in front closed, the page in front again."""
        if self.front:
            self.call("WebDriver:CloseWindow")
            self.front = None
        self.call("WebDriver:SwitchToWindow", {"handle": self.page, "focus": True})

    def stop(self):
        if self.sock:
            try:
                self.call("Marionette:Quit", {"flags": ["eForceQuit"]}, timeout=10)
            except (RuntimeError, OSError):
                pass
            self.sock.close()
            self.sock = None
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)
