// platform/web/page.js: the page's side of the program: settings from the address, the start click, the canvas, Web Audio, the keys, the text output and the capture lines.
(function () {
  'use strict';
  const $ = (id) => document.getElementById(id);

  // The settings of the address: ?host= the CORVID_HOST words, ?corvid= the CORVID words,
  // ?args= the command line, its parameters separated by commas or blanks.
  const params = new URLSearchParams(location.search);
  // The page has no folders: the words that name a file or folder name fixed ones in the
  // page's own memory instead, and bare `capture` is the capture word.
  const host = (params.get('host') || '').split(/([\s,]+)/).map((word) => {
    if (/^capture(=|$)/.test(word)) return 'capture=/capture';
    if (/^trace=/.test(word)) return 'trace=/trace.txt';
    if (/^audio=wav:/.test(word)) return 'audio=wav:/audio.wav';
    return word;
  }).join('');
  const corvid = params.get('corvid') || '';
  const args = (params.get('args') || '').split(/[\s,]+/).filter((a) => a.length > 0);
  const capturing = /(^|[\s,])capture=/.test(host);

  // Standard output and standard error go into #output as a terminal shows them.
  const decoder = new TextDecoder();
  let outputText = null;
  const toOutput = (byte) => {
    if (!outputText) outputText = $('output').appendChild(document.createTextNode(''));
    if (byte !== null) outputText.appendData(decoder.decode(new Uint8Array([byte]), { stream: true }));
  };
  Module.stdout = toOutput;
  Module.stderr = toOutput;
  Module.stdin = () => null;  // no terminal: the end of the input
  Module.preRun = (Module.preRun || []).concat([() => {
    if (host) ENV.CORVID_HOST = host;
    if (corvid) ENV.CORVID = corvid;
  }]);

  // Times in milliseconds since the page began to load.
  const timing = { frames: 0, firstFrameMs: -1, busyMs: 0, heaviestMs: 0, heaviestFrame: 0, lastWake: -1, startMs: 0 };
  Module.corvidTiming = timing;
  const status = (text) => { $('status').textContent = text; };

  // The monitor.
  let picture = null;
  Module.corvidShowFrame = (rgb, width, height) => {
    const canvas = $('canvas');
    if (!picture || canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      picture = canvas.getContext('2d').createImageData(width, height);
    }
    const out = picture.data;
    for (let i = 0, o = 0; i < rgb.length; i += 3, o += 4) {
      out[o] = rgb[i];
      out[o + 1] = rgb[i + 1];
      out[o + 2] = rgb[i + 2];
      out[o + 3] = 255;
    }
    canvas.getContext('2d').putImageData(picture, 0, 0);
    canvas.hidden = false;
    if (timing.firstFrameMs < 0) timing.firstFrameMs = performance.now();
  };
  Module.corvidTextMode = () => { $('canvas').hidden = true; };
  let captureText = null;
  Module.corvidCaptureLine = (line) => {
    if (!captureText) captureText = $('capture').appendChild(document.createTextNode(''));
    captureText.appendData(line + '\n');
    if (timing.firstFrameMs < 0) timing.firstFrameMs = performance.now();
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

  // The keys reach the BIOS buffer as their character codes, read at each frame end.
  const keys = [];
  Module.corvidNextKey = () => (keys.length ? keys.shift() : -1);
  const named = { Escape: 27, Enter: 13, Backspace: 8, Tab: 9 };
  window.addEventListener('keydown', (e) => {
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    let code = named[e.key];
    if (code === undefined && e.key.length === 1 && e.key >= ' ' && e.key <= '~') code = e.key.charCodeAt(0);
    if (code === undefined) return;
    e.preventDefault();
    if (running && keys.length < 16) keys.push(code);
  });

  // Web Audio. The mixer hands over numbered sample frames with the context time at which each
  // buffer plays (platform/sound/heard_schedule.h keeps that schedule and the heard clock);
  // the page reads the context's clocks for it and plays what it is given.
  let audio = null;
  const sources = [];
  Module.corvidAudioOpen = (rate) => {
    const ctx = Module.corvidAudioContext;
    if (!ctx || ctx.state === 'closed') return 0;
    if (!audio) audio = { ctx, rate };
    return 1;
  };
  // The reading: now, the context's time, whether it gives timestamps, the timestamp's context
  // and performance times, the latency it reports, and when it was made.
  Module.corvidAudioRead = (out) => {
    out[0] = performance.now();
    const ctx = audio && audio.ctx;
    if (!ctx) return;
    const ts = ctx.getOutputTimestamp ? ctx.getOutputTimestamp() : null;
    out[1] = ctx.currentTime;
    out[2] = ts ? 1 : 0;
    out[3] = ts ? ts.contextTime || 0 : 0;
    out[4] = ts ? ts.performanceTime || 0 : 0;
    out[5] = (ctx.outputLatency || 0) + (ctx.baseLatency || 0);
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

  // Start and end.
  let ready = false, wanted = false, running = false;
  const start = () => {
    if (running || !ready || !wanted) return;
    running = true;
    timing.startMs = performance.now();
    status(capturing ? 'capturing in virtual time' : '');
    Module.callMain(args);
  };
  Module.onRuntimeInitialized = () => { ready = true; status(capturing ? 'capturing' : 'click to start'); start(); };
  const finish = (text) => {
    running = false;
    Module.corvidAudioCut();
    if (Module.corvidAudioContext) Module.corvidAudioContext.close();
    toOutput(null);
    const t = $('timing');
    t.textContent = `frames ${timing.frames} busy-ms ${timing.busyMs.toFixed(1)} longest-work-ms ${timing.heaviestMs.toFixed(2)}` +
      ` before-frame ${timing.heaviestFrame} first-frame-ms ${timing.firstFrameMs.toFixed(0)} start-ms ${timing.startMs.toFixed(0)}` +
      ` run-ms ${(performance.now() - timing.startMs).toFixed(0)}`;
    status(text);
    $('start').hidden = true;
  };
  Module.onExit = (code) => { document.body.dataset.exit = String(code); finish('the show has ended (exit code ' + code + ')'); };
  Module.onAbort = (what) => { toOutput(null); $('output').append('\nthe program stopped: ' + what + '\n'); finish('stopped'); };

  const begin = () => {
    if (wanted) return;
    wanted = true;
    $('start').hidden = true;
    if (!capturing) {
      // The click is the gesture after which the browser lets the page make sound.
      try {
        const AudioContextClass = window.AudioContext || window.webkitAudioContext;
        if (AudioContextClass) {
          Module.corvidAudioMadeMs = performance.now();
          Module.corvidAudioContext = new AudioContextClass({ latencyHint: 'interactive' });
          Module.corvidAudioContext.resume();
        }
      } catch (e) { /* no sound: the music plays in silence */ }
    }
    start();
  };
  Module.corvidBegin = begin;
  const setUp = () => {
    $('start').addEventListener('click', begin);
    $('start').disabled = false;
    $('fullscreen').addEventListener('click', () => {
      const screen = $('screen');
      if (document.fullscreenElement) document.exitFullscreen();
      else if (screen.requestFullscreen) screen.requestFullscreen();
    });
    if (capturing) begin();
  };
  if (document.readyState === 'loading') window.addEventListener('DOMContentLoaded', setUp);
  else setUp();
})();
