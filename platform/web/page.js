// platform/web/page.js: the page's side of the program: settings from the address, the downloads checked, the start and its warning, the canvas, Web Audio, the keys, the controls, the text output and the capture lines.
// It runs before the program's script sets its runtime up, so that the downloads go through it.
var Module = typeof Module !== 'undefined' ? Module : {};
(function () {
  'use strict';
  const $ = (id) => document.getElementById(id);

  // The settings of the address: ?host= the CORVID_HOST words, ?corvid= the CORVID words,
  // ?args= the command line, its parameters separated by commas or blanks. The program's own
  // parsers decide what each word means (in the page, the words that name a file or a folder
  // name fixed ones in its memory); the page only hands the text over.
  const params = new URLSearchParams(location.search);
  // The environment reaches the program one byte per character (the runtime keeps the low 8
  // bits), so a setting goes over as the bytes of its UTF-8 form. U+0000, which would end it
  // there, goes as C0 80, a form outside ASCII that the program refuses like any other.
  const utf8Bytes = (text) => {
    let bytes = '';
    for (const b of new TextEncoder().encode(text)) bytes += b === 0 ? '\xC0\x80' : String.fromCharCode(b);
    return bytes;
  };
  const host = utf8Bytes(params.get('host') || '');
  const corvid = utf8Bytes(params.get('corvid') || '');
  // The program reads three parameters (a fourth only says there are more than three), each of
  // a few characters: the rest of a long line never reaches it.
  const args = (params.get('args') || '').split(/[\s,]+/, 6).filter((a) => a.length > 0).slice(0, 4)
    .map((a) => a.slice(0, 255));
  let capturing = false;  // known once the program has read its settings

  // Standard output and standard error go into #output as a terminal shows them: the bytes are
  // gathered and written once the program lets the page run (once a frame at most), and only
  // the last 64 KB are kept, after a note of how much was cut.
  const outputKept = 65536;
  const decoder = new TextDecoder();
  let pending = new Uint8Array(4096), pendingLength = 0, outputWaiting = false;
  let keptText = '', cutChars = 0, outputNode = null;
  const writeOutput = () => {
    outputWaiting = false;
    if (pendingLength) keptText += decoder.decode(pending.subarray(0, pendingLength), { stream: true });
    pendingLength = 0;
    if (keptText.length > outputKept) {
      let from = keptText.length - outputKept;
      const line = keptText.indexOf('\n', from);
      if (line >= 0 && line - from < 1024) from = line + 1;
      cutChars += from;
      keptText = keptText.slice(from);
    }
    if (!keptText && !cutChars) return;
    if (!outputNode) outputNode = $('output').appendChild(document.createTextNode(''));
    outputNode.data = (cutChars ? `[${cutChars} characters of output before these were cut]\n` : '') + keptText;
  };
  const toOutput = (byte) => {
    if (byte === null) return;
    if (pendingLength === pending.length) {
      if (pending.length < 2 * outputKept) {
        const larger = new Uint8Array(pending.length * 2);
        larger.set(pending);
        pending = larger;
      } else {
        writeOutput();
      }
    }
    pending[pendingLength++] = byte;
    if (!outputWaiting) {
      outputWaiting = true;
      setTimeout(writeOutput, 0);
    }
  };
  const writeLine = (text) => {
    for (const b of new TextEncoder().encode(text + '\n')) toOutput(b);
    writeOutput();
  };
  Module.stdout = toOutput;
  Module.stderr = toOutput;
  Module.stdin = () => null;  // no terminal: the end of the input
  Module.preRun = (Module.preRun || []).concat([() => {
    if (host) ENV.CORVID_HOST = host;
    if (corvid) ENV.CORVID = corvid;
  }]);

  // Times in milliseconds since the page began to load.
  const timing = { frames: 0, readyMs: -1, firstFrameMs: -1, busyMs: 0, heaviestMs: 0, heaviestFrame: 0, lastWake: -1, startMs: 0 };
  Module.corvidTiming = timing;
  const status = (text) => { $('status').textContent = text; };

  // The monitor. The frame is drawn at its own size, then enlarged by the largest whole
  // multiple that fits the 4:3 box on the screen, so that every row and column of the frame
  // gets as many screen pixels as every other; the browser scales that smoothly to the box.
  const frameCanvas = document.createElement('canvas');
  let picture = null;
  Module.corvidShowFrame = (rgb, width, height) => {
    if (!picture || frameCanvas.width !== width || frameCanvas.height !== height) {
      frameCanvas.width = width;
      frameCanvas.height = height;
      picture = frameCanvas.getContext('2d').createImageData(width, height);
    }
    const out = picture.data;
    for (let i = 0, o = 0; i < rgb.length; i += 3, o += 4) {
      out[o] = rgb[i];
      out[o + 1] = rgb[i + 1];
      out[o + 2] = rgb[i + 2];
      out[o + 3] = 255;
    }
    frameCanvas.getContext('2d').putImageData(picture, 0, 0);
    const canvas = $('canvas');
    $('screen').hidden = false;
    const ratio = window.devicePixelRatio || 1;
    const times = Math.max(1, Math.floor(Math.min(canvas.clientWidth * ratio / width, canvas.clientHeight * ratio / height)));
    if (canvas.width !== width * times || canvas.height !== height * times) {
      canvas.width = width * times;
      canvas.height = height * times;
    }
    const ctx = canvas.getContext('2d');
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(frameCanvas, 0, 0, canvas.width, canvas.height);
    if (timing.firstFrameMs < 0) timing.firstFrameMs = performance.now();
  };
  Module.corvidTextMode = () => { $('screen').hidden = true; };
  // The capture's lines are kept and written into #capture once a second and at the end.
  const captureLines = [];
  let captureNode = null, captureWritten = 0;
  const writeCapture = () => {
    if (!captureLines.length) return;
    if (!captureNode) captureNode = $('capture').appendChild(document.createTextNode(''));
    captureNode.appendData(captureLines.join(''));
    captureLines.length = 0;
    captureWritten = performance.now();
  };
  Module.corvidCaptureLine = (line) => {
    captureLines.push(line + '\n');
    const now = performance.now();
    if (timing.firstFrameMs < 0) {
      timing.firstFrameMs = now;
      captureWritten = now;
    }
    if (now - captureWritten >= 1000) writeCapture();
  };

  // The frame end: in real time one yield a frame, paced by the display's refresh (or a timer
  // where the page is not drawn); in virtual time a yield only when the page has not had one
  // for a sixtieth of a second, so that it stays responsive. The time between a wake and the
  // next yield is the show's own work.
  Module.corvidYieldNow = (paced) => {
    ++timing.frames;
    return paced || timing.lastWake < 0 || performance.now() - timing.lastWake >= 16;
  };
  Module.corvidYield = (paced, wakeUp) => {
    const now = performance.now();
    if (timing.lastWake >= 0) {
      const busy = now - timing.lastWake;
      timing.busyMs += busy;
      if (busy > timing.heaviestMs) {
        timing.heaviestMs = busy;
        timing.heaviestFrame = timing.frames;
      }
    }
    let woken = false;
    const wake = () => {
      if (woken) return;
      woken = true;
      timing.lastWake = performance.now();
      wakeUp();
    };
    if (paced) {
      requestAnimationFrame(wake);
      setTimeout(wake, 100);
    } else {
      const channel = new MessageChannel();
      channel.port1.onmessage = wake;
      channel.port2.postMessage(0);
    }
  };

  // The keys reach the BIOS buffer as their character codes, read at each frame end. Only while
  // the show runs and has the focus (no control has it): before it and after it, and on the
  // controls, the keys are the page's (Tab, Enter and Space reach its buttons). Tab is always the
  // page's: it moves between the show and its controls.
  const keys = [];
  Module.corvidNextKey = () => (keys.length ? keys.shift() : -1);
  const named = { Escape: 27, Enter: 13, Backspace: 8 };
  const showHasFocus = () => {
    const at = document.activeElement;
    return !at || at === document.body || at === $('canvas');
  };
  window.addEventListener('keydown', (e) => {
    if (!running || e.ctrlKey || e.altKey || e.metaKey || !showHasFocus()) return;
    let code = named[e.key];
    if (code === undefined && e.key.length === 1 && e.key >= ' ' && e.key <= '~') code = e.key.charCodeAt(0);
    if (code === undefined) return;
    e.preventDefault();
    if (keys.length < 16) keys.push(code);
  });

  // Web Audio. The mixer hands over numbered sample frames with the context time at which each
  // buffer plays (platform/sound/heard_schedule.h keeps that schedule and the heard clock);
  // the page reads the context's clocks for it and plays what it is given.
  let audio = null;
  const sources = [];
  Module.corvidAudioOpen = (rate) => {
    const ctx = Module.corvidAudioContext;
    if (!ctx || ctx.state === 'closed') return 0;
    if (!audio) audio = { ctx, rate, latency: 0, stamp: null, askedMs: 0 };
    return 1;
  };
  // The reading: now, the context's time, whether it gives timestamps, the timestamp's context
  // and performance times, the latency it reports, and when it was made.
  // The timestamp and the latencies are asked of the output itself: only while the context runs,
  // and at most every 12 ms (once a frame in real time; a replay in virtual time reads the clock
  // thousands of times a second); in between, the answer last given stands (no timestamp before
  // the first: the heard clock waits for one).
  // Firefox is asked its latency once, when its context has played a second, and never its
  // timestamp: asked while the output starts, either can make its main thread wait on its audio
  // thread for good (the tab freezes, in one start in two, and still in one in four asked once
  // a frame); its latency is one figure for the whole stream anyway, and its timestamp takes
  // that latency off both its times, so that it always puts the context's current time in the
  // speaker and says nothing more.
  const askEveryMs = 12;
  const firefox = /\bFirefox\/\d/.test(navigator.userAgent);
  Module.corvidAudioRead = (out) => {
    const now = performance.now();
    out[0] = now;
    const ctx = audio && audio.ctx;
    if (!ctx) return;
    out[1] = ctx.currentTime;
    if (ctx.state !== 'running') {
      // not asked
    } else if (firefox) {
      if (!audio.askedMs && out[1] >= 1) {
        audio.askedMs = now;
        audio.latency = (ctx.outputLatency || 0) + (ctx.baseLatency || 0);
      }
    } else if (!(now - audio.askedMs < askEveryMs)) {
      audio.askedMs = now;
      audio.latency = (ctx.outputLatency || 0) + (ctx.baseLatency || 0);
      const ts = ctx.getOutputTimestamp ? ctx.getOutputTimestamp() : null;
      audio.stamp = ts && ts.performanceTime > 0 ? [ts.contextTime, ts.performanceTime] : null;
    }
    out[2] = ctx.getOutputTimestamp && !firefox ? 1 : 0;
    out[3] = audio.stamp ? audio.stamp[0] : 0;
    out[4] = audio.stamp ? audio.stamp[1] : 0;
    out[5] = audio.latency;
    out[6] = Module.corvidAudioMadeMs || 0;
  };
  // What the clock did, for the tests (platform/web/sound_web.cpp).
  const audioState = { heard: 0, aheadMs: 0, waitMs: 0, source: 0, startMs: -1, leapMs: 0, queued: 0, late: 0, lateMs: 0 };
  Module.corvidAudio = audioState;
  Module.corvidAudioState = (heard, aheadMs, waitMs, source, startMs, leapMs) => {
    Object.assign(audioState, { heard, aheadMs, waitMs, source, startMs, leapMs });
  };
  Module.corvidAudioQueue = (heap, ptr, frames, channels, bits, when, skip) => {
    if (!audio) return;
    ++audioState.queued;
    if (skip > 0) {
      ++audioState.late;  // its first frames (or all) came too late and are left out
      audioState.lateMs += Math.min(skip, frames) * 1000 / audio.rate;
    }
    if (skip >= frames) return;
    const ctx = audio.ctx;
    const buffer = ctx.createBuffer(channels, frames, audio.rate);
    const planes = [];
    for (let c = 0; c < channels; ++c) planes.push(buffer.getChannelData(c));
    if (bits === 16) {
      const s = new Int16Array(heap.buffer.slice(ptr, ptr + frames * channels * 2));
      for (let i = 0; i < frames; ++i) for (let c = 0; c < channels; ++c) planes[c][i] = s[i * channels + c] / 32768;
    } else {
      for (let i = 0; i < frames; ++i) for (let c = 0; c < channels; ++c) planes[c][i] = (heap[ptr + i * channels + c] - 128) / 128;
    }
    const source = ctx.createBufferSource();
    source.buffer = buffer;
    source.connect(ctx.destination);
    source.onended = () => { const i = sources.indexOf(source); if (i >= 0) sources.splice(i, 1); };
    source.start(when, skip / audio.rate);
    sources.push(source);
  };
  Module.corvidAudioCut = () => {
    for (const s of sources.splice(0)) { try { s.stop(); } catch (e) { /* not started */ } }
  };

  // The downloads: the data set (through the packer, which is told its size by the build) and
  // the program (fetched here, its size written into this script after the link). Each is taken
  // only when it arrived whole: a response cut short (a server that closes early, HTTP/1.0 with
  // or without a length) stops the page with its one line and a button that tries again. The
  // progress counts both in the bytes the build knows, whatever the server compressed.
  const downloads = { dataLoaded: 0, dataTotal: 0, wasmLoaded: 0, wasmTotal: Number('@CORVID_WASM_BYTES@') || 0 };
  // A try again fetches both anew, past whatever the browser kept of the short ones.
  let fresh = null;
  try {
    fresh = sessionStorage.getItem('corvid-fresh');
    sessionStorage.removeItem('corvid-fresh');
  } catch (e) { /* no storage: the browser's cache decides */ }
  Module.locateFile = (path, prefix) => prefix + path + (fresh ? '?fresh=' + fresh : '');
  const showProgress = () => {
    if (ready || failed) return;
    const total = downloads.dataTotal + downloads.wasmTotal;
    if (!total) return;
    const loaded = Math.min(total, downloads.dataLoaded + downloads.wasmLoaded);
    const mb = (n) => (n / 1048576).toFixed(1);
    status(`loading ${mb(loaded)} of ${mb(total)} MB (${Math.floor(100 * loaded / total)} %)`);
  };
  Module.getPreloadedPackage = (name, size) => {
    downloads.dataTotal = size;
    return null;  // the packer fetches it
  };
  // The packer's progress, in the bytes it sees (compressed in some browsers): its share of the size.
  Module.setStatus = (text) => {
    const m = /\((\d+)\/(\d+)\)/.exec(text || '');
    if (!m || !(Number(m[2]) > 0)) return;
    downloads.dataLoaded = Math.min(1, Number(m[1]) / Number(m[2])) * downloads.dataTotal;
    showProgress();
  };
  // The packer hands the data set over once its request ends, whole or not: the files it made
  // must add up to the size.
  const dataBytes = () => FS.readdir('/data').filter((n) => n !== '.' && n !== '..')
    .reduce((sum, n) => sum + FS.stat('/data/' + n).size, 0);
  // Set up once the runtime has its calls, before anything runs.
  Module.preInit = [() => {
    const remove = Module.removeRunDependency;
    Module.removeRunDependency = (id) => {
      if (String(id).startsWith('datafile_')) {
        const got = dataBytes();
        if (got !== downloads.dataTotal) {
          notLoaded(`the data set arrived short (${got} of ${downloads.dataTotal} bytes)`);
          return;  // the program never starts
        }
      }
      remove(id);
    };
  }];
  // The program: one request, compiled while it arrives, whatever type the server gave it. Its
  // address is the runtime's own (wasmBinaryFile, through locateFile).
  Module.instantiateWasm = (imports, receive) => {
    let short = '';
    fetch(wasmBinaryFile, { credentials: 'same-origin' }).then((response) => {
      if (!response.ok) throw new Error(`${response.status} ${response.statusText}: ${response.url}`);
      const reader = response.body.getReader();
      const counted = new ReadableStream({
        async pull(controller) {
          const { done, value } = await reader.read();
          if (!done) {
            downloads.wasmLoaded += value.length;
            showProgress();
            controller.enqueue(value);
          } else if (downloads.wasmTotal && downloads.wasmLoaded !== downloads.wasmTotal) {
            short = `the program arrived short (${downloads.wasmLoaded} of ${downloads.wasmTotal} bytes)`;
            controller.error(new Error(short));
          } else {
            controller.close();
          }
        },
      });
      return WebAssembly.instantiateStreaming(new Response(counted, { headers: { 'Content-Type': 'application/wasm' } }), imports);
    }).then((result) => receive(result.instance, result.module), (e) => notLoaded(short || `the program: ${e.message || e}`));
    return {};
  };

  // Start and end.
  let ready = false, wanted = false, running = false, failed = false;
  // The show flashes (whole frames and quarters of them, faster than three times a second): the
  // start says so, and a visitor who asks the system for less motion is asked before it starts.
  const calmer = window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  let asked = !calmer, asking = false;
  const touch = (window.matchMedia && window.matchMedia('(pointer: coarse)').matches) || navigator.maxTouchPoints > 0;
  const startText = () => {
    const press = touch ? 'tap' : 'click';
    if (asking && !wanted) return `The show flashes: ${press} again to start it all the same`;
    if (wanted) return 'loading: the show starts when it is ready';
    return ready ? `${touch ? 'Tap' : 'Click'} to start the show` : `loading: ${press} to start the show when it is ready`;
  };
  const start = () => {
    if (running || !ready || !wanted || failed) return;
    running = true;
    $('start').hidden = true;
    if (capturing && Module.corvidAudioContext) {
      Module.corvidAudioContext.close();
      Module.corvidAudioContext = null;
    }
    document.body.classList.add('running');
    writeOutput();
    // What the program said before the show (warnings) would stay under the picture until the
    // end: its first line stands in the corner meanwhile.
    const said = keptText.split('\n').filter((l) => l.length > 0);
    status(capturing ? 'capturing in virtual time' :
      said.length ? said[0].slice(0, 160) + (said.length > 1 ? ` (${said.length} lines, all shown at the end)` : '') : '');
    timing.startMs = performance.now();
    Module.callMain(args);
  };
  Module.onRuntimeInitialized = () => {
    ready = true;
    document.body.dataset.ready = '1';
    timing.readyMs = performance.now();
    capturing = Module._PageCaptures() !== 0;
    if (capturing) wanted = true;
    if (!wanted) {
      status('');
      $('start-text').textContent = startText();
    }
    start();
  };
  const finish = (text) => {
    running = false;
    document.body.classList.remove('running');
    Module.corvidAudioCut();
    if (Module.corvidAudioContext && Module.corvidAudioContext.state !== 'closed') Module.corvidAudioContext.close();
    writeOutput();
    writeCapture();
    const t = $('timing');
    t.textContent = `frames ${timing.frames} busy-ms ${timing.busyMs.toFixed(1)} longest-work-ms ${timing.heaviestMs.toFixed(2)}` +
      ` before-frame ${timing.heaviestFrame} first-frame-ms ${timing.firstFrameMs.toFixed(0)} start-ms ${timing.startMs.toFixed(0)}` +
      ` run-ms ${(performance.now() - timing.startMs).toFixed(0)}`;
    status(text);
    $('start').hidden = true;
    $('controls').hidden = true;
    if (document.fullscreenElement && document.exitFullscreen) document.exitFullscreen().catch(() => {});
  };
  Module.onExit = (code) => { document.body.dataset.exit = String(code); finish('the show has ended (exit code ' + code + ')'); };
  Module.onAbort = (what) => {
    if (failed) return;  // a failed download of the program aborts twice
    failed = true;
    writeLine('\nthe program stopped: ' + what);
    $('screen').hidden = true;
    finish('stopped');
  };
  // What kept the show from loading or going on: one line, and before the start a button that
  // tries again. Opened as a file, a browser that fetches nothing from there (Chromium) says only
  // "Script error.": the page says how to serve it instead.
  const notLoaded = (why) => {
    if (failed) return;
    failed = true;
    const loaded = ready;
    if (!loaded && location.protocol === 'file:') {
      why = 'the page must come from a web server: make serve, or python3 -m http.server in its folder';
    }
    writeLine(`the show could not ${loaded ? 'go on' : 'be loaded'}: ${why}`);
    document.body.dataset.failed = '1';
    $('screen').hidden = true;
    finish(loaded ? 'stopped' : 'not loaded');
    if (!loaded) $('retry').hidden = false;
  };
  // A download that fails (the data set's packer throws from its request), or anything else
  // thrown outside the program, is said in the page; the program's own end is no error.
  window.addEventListener('error', (e) => {
    if (e.error && e.error.name === 'ExitStatus') {
      e.preventDefault();
      return;
    }
    notLoaded(e.message || String(e.error));
  });

  const begin = () => {
    if (wanted || failed) return;
    if (!asked) {
      asked = asking = true;  // the next press starts it
      $('start-text').textContent = startText();
      return;
    }
    wanted = true;
    // The click is the gesture after which the browser lets the page make sound.
    try {
      const AudioContextClass = window.AudioContext || window.webkitAudioContext;
      if (AudioContextClass) {
        Module.corvidAudioMadeMs = performance.now();
        Module.corvidAudioContext = new AudioContextClass({ latencyHint: 'interactive' });
        Module.corvidAudioContext.resume();
      }
    } catch (e) { /* no sound: the music plays in silence */ }
    if (!ready) $('start-text').textContent = startText();
    start();
  };
  Module.corvidBegin = begin;

  // The controls: the start, try again, full screen and end buttons. While the show runs they
  // show when the pointer or a finger moves or one of them has the focus, and fade after 2.5 s
  // without; a press that begins while they are faded only shows them (a tap on a phone where the
  // end button sits does not end the show). Tab reaches them at any time.
  const setUp = () => {
    $('start-text').textContent = startText();
    $('start-note').textContent = `It contains flashing light. ${touch ? 'The end button' : 'Escape'} ends it.`;
    $('start').addEventListener('click', begin);
    $('retry').addEventListener('click', () => {
      try { sessionStorage.setItem('corvid-fresh', String(Date.now())); } catch (e) { /* no storage */ }
      location.reload();
    });
    // A pointer's press that began while the controls were faded only woke them: its click (a
    // phone's comes after the finger is lifted, where the control now shows) reaches none of
    // them, here or in the player's bar (#player). A click from the keyboard always counts.
    let pressedShown = true;
    window.addEventListener('click', (e) => {
      if (e.detail === 0 || pressedShown || !(e.target instanceof Element) || !e.target.closest('#controls, #player')) return;
      e.stopPropagation();
      e.preventDefault();
    }, true);
    $('fullscreen').addEventListener('click', () => {
      const page = document.documentElement;
      if (document.fullscreenElement) document.exitFullscreen();
      else if (page.requestFullscreen) page.requestFullscreen();
    });
    // The end button is the Escape key of a device without one.
    $('end').addEventListener('click', () => { if (running && keys.length < 16) keys.push(27); });
    let idle = 0;
    const wake = () => {
      document.body.classList.remove('idle');
      clearTimeout(idle);
      idle = setTimeout(() => document.body.classList.add('idle'), 2500);
    };
    window.addEventListener('pointerdown', () => {
      pressedShown = !(running && document.body.classList.contains('idle'));
      wake();
    }, { passive: true, capture: true });
    for (const kind of ['pointermove', 'touchstart', 'focusin']) window.addEventListener(kind, wake, { passive: true });
    // A press on the picture gives the show the keys back.
    $('canvas').addEventListener('pointerdown', () => $('canvas').focus());
    wake();
  };
  if (document.readyState === 'loading') window.addEventListener('DOMContentLoaded', setUp);
  else setUp();
})();
