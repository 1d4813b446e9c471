// platform/web/player.js: the page as a player: the control bar (play and pause, the time, the seek bar with the scenes marked, a link to this moment), the player's keys, and #t= in the address.
(function () {
  'use strict';
  const $ = (id) => document.getElementById(id);
  // The keys the program takes (platform/host.h, PlayerKey).
  const Key = { Pause: 1, Back: 2, Forward: 3, PreviousScene: 4, NextScene: 5, Start: 6, Moment: 7 };
  const named = { ' ': Key.Pause, ArrowLeft: Key.Back, ArrowRight: Key.Forward, PageUp: Key.PreviousScene,
    PageDown: Key.NextScene, Home: Key.Start };
  // What the scenes show, for the marks' names (where they begin comes from the program).
  const sceneNames = ['the title zooms out of a twirl', 'the title fades to black', 'colars and the swarm',
    'elect fades in with the swarm', 'elect fades out', 'the face under a wobble', 'the face mirrored, strobing',
    'light through the mask', 'the second light', 'the staircase', 'the staircase flickering',
    'the feedback zoom and the fountain', 'the glowing balls', 'the final picture'];

  // #t=1:23 opens the show at that moment: the program reads it as from= of CORVID_HOST.
  const moment = /(?:^#|&)t=([0-9:.]+)/.exec(location.hash);
  Module.preRun = (Module.preRun || []).concat([() => {
    if (moment) ENV.CORVID_HOST = (ENV.CORVID_HOST ? ENV.CORVID_HOST + ' ' : '') + 'from=' + moment[1];
  }]);

  const shown = (seconds, length = false) => {
    const s = Math.max(0, length ? Math.ceil(seconds) : Math.floor(seconds));
    return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
  };
  // replayMs: the wall time of the last replay, from its first unseen frame to the first seen one
  // (every seek replays from the start, so it covers `landed` seconds of show).
  const state = { now: 0, length: 0, marks: [], replaying: 0, paused: 0, landed: -1, seeking: false, link: '',
    replayMs: -1 };
  let replayStart = 0;
  Module.corvidPlayer = state;
  const keys = [];
  let momentAsked = 0;
  Module.corvidNextPlayerKey = () => (keys.length ? keys.shift() : -1);
  Module.corvidPlayerMoment = () => momentAsked;
  const press = (key) => { if (keys.length < 16) keys.push(key); };
  const sceneAt = (t) => {
    let scene = 0;
    state.marks.forEach((start, i) => { if (start >= 0 && start <= t + 1e-6) scene = i; });
    return scene;
  };

  let bar = null, seek = null, time = null, play = null;
  const label = (t) => `${shown(t)}, scene ${sceneAt(t) + 1}: ${sceneNames[sceneAt(t)]}`;
  const draw = () => {
    if (!bar) return;
    bar.classList.toggle('seeking', state.replaying === 1);
    time.textContent = state.replaying ? `seeking... / ${shown(state.length, true)}` : `${shown(state.now)} / ${shown(state.length, true)}`;
    if (document.activeElement !== seek && !dragging) {
      seek.value = String(state.now);
      seek.setAttribute('aria-valuetext', label(state.now));
    }
    play.textContent = state.paused ? 'play' : 'pause';
    play.setAttribute('aria-label', state.paused ? 'Play (Space)' : 'Pause (Space)');
  };
  Module.corvidPlayerMarks = (starts, length) => {
    state.marks = starts;
    state.length = length;
    if (!bar) return;
    seek.max = String(length);
    const marks = $('player-marks');
    marks.textContent = '';
    starts.forEach((start, i) => {
      if (start < 0) return;
      const mark = document.createElement('button');
      mark.className = 'player-mark';
      mark.style.left = `${100 * start / length}%`;
      mark.title = `scene ${i + 1}: ${sceneNames[i]} (${shown(start)})`;
      mark.setAttribute('aria-label', mark.title);
      mark.dataset.name = mark.title;
      mark.addEventListener('click', () => askMoment(start));
      for (const kind of ['pointerenter', 'focus']) mark.addEventListener(kind, () => nameMark(mark));
      for (const kind of ['pointerleave', 'blur']) mark.addEventListener(kind, () => nameMark(null));
      marks.appendChild(mark);
    });
    draw();
  };
  Module.corvidPlayerState = (now, replaying, paused) => {
    if (!state.replaying && replaying) replayStart = performance.now();
    if (state.replaying && !replaying) {
      state.landed = now;
      state.replayMs = performance.now() - replayStart;
      document.body.dataset.replay = `${state.replayMs.toFixed(1)} ms for ${now.toFixed(2)} s`;
    }
    state.now = now;
    state.replaying = replaying;
    state.paused = paused;
    draw();
  };
  // A mark's name above its dot, centred on it but kept inside the window (a phone's is narrower
  // than the longest name); long names wrap.
  const nameMark = (mark) => {
    const name = $('player-mark-name');
    if (!mark) {
      name.hidden = true;
      return;
    }
    name.textContent = mark.dataset.name;
    name.hidden = false;
    name.style.left = '0px';  // its width measured where nothing narrows it
    const box = mark.getBoundingClientRect(), width = name.offsetWidth;
    const left = Math.min(Math.max(4, box.left + box.width / 2 - width / 2), window.innerWidth - width - 4);
    name.style.left = `${Math.max(4, left)}px`;
    name.style.top = `${box.bottom - 16 - name.offsetHeight}px`;
  };
  const askMoment = (t) => {
    momentAsked = t;
    press(Key.Moment);
  };

  let dragging = false, idle = 0;
  const wake = () => {
    document.body.classList.remove('idle');
    clearTimeout(idle);
    idle = setTimeout(() => { if (!bar || !bar.contains(document.activeElement)) document.body.classList.add('idle'); }, 2500);
  };
  const running = () => document.body.classList.contains('running');
  // The player's keys, before the page hands keys to the show: Space pauses, the arrows go 5 s
  // (on the seek bar they move it), Page Up and Page Down go to the scenes, Home to the start;
  // Tab moves between the controls.
  window.addEventListener('keydown', (e) => {
    if (!running() || !bar || e.ctrlKey || e.altKey || e.metaKey) return;
    if (e.key === 'Tab') {
      wake();
      e.stopImmediatePropagation();
      return;
    }
    const key = named[e.key];
    if (key === undefined) return;
    e.stopImmediatePropagation();
    wake();
    e.preventDefault();
    if (e.repeat) return;
    // On the seek bar the arrows move it 5 s, and the show goes there.
    if (document.activeElement === seek && (key === Key.Back || key === Key.Forward)) {
      const to = Math.min(Math.max(0, state.now + (key === Key.Back ? -5 : 5)), state.length);
      seek.value = String(to);
      seek.setAttribute('aria-valuetext', label(to));
      askMoment(to);
      return;
    }
    press(key);
  }, true);

  const setUp = () => {
    bar = document.createElement('div');
    bar.id = 'player';
    bar.setAttribute('role', 'group');
    bar.setAttribute('aria-label', 'Player');
    bar.innerHTML = '<button id="player-play" aria-label="Pause (Space)">pause</button>' +
      '<span id="player-time" aria-live="off">0:00 / 0:00</span>' +
      '<span id="player-track"><input id="player-seek" type="range" min="0" max="1" step="0.1" value="0" aria-label="Seek (arrow keys)">' +
      '<span id="player-marks"></span></span><span id="player-mark-name" aria-hidden="true" hidden></span>' +
      '<button id="player-link" aria-label="Copy a link to this moment">link</button>';
    const style = document.createElement('style');
    style.textContent = `
      #player { display: none; position: fixed; left: 8px; right: 8px; bottom: 8px; z-index: 3; gap: 8px;
        align-items: center; padding: 4px 8px; background: rgba(0, 0, 0, 0.6); transition: opacity 0.3s; }
      body.running #player { display: flex; }
      body.running.idle #player:not(:focus-within) { opacity: 0; pointer-events: none; }
      #player button { font: inherit; min-width: 44px; min-height: 44px; }
      #player > button { position: relative; z-index: 1; }
      #player-time { white-space: nowrap; min-width: 10ch; }
      #player.seeking #player-time { color: #ffd060; }
      #player-track { position: relative; flex: 1; display: flex; align-items: center; min-height: 44px; }
      #player-seek { width: 100%; margin: 0; }
      #player-marks { position: absolute; inset: 0; pointer-events: none; }
      /* A mark is a 12 px dot at the top of the track; it is touched anywhere in the 44 px square
         above the seek bar (the dot at its bottom middle), and the buttons beside stay on top. */
      .player-mark { position: absolute; top: -30px; width: 44px; height: 44px; margin-left: -22px; padding: 0;
        border: 0; background: transparent; pointer-events: auto; cursor: pointer; }
      .player-mark::before { content: ''; position: absolute; left: 16px; bottom: 0; width: 12px; height: 12px;
        border-radius: 6px; background: #e0e0e0; opacity: 0.7; }
      .player-mark:focus-visible { outline: none; }
      .player-mark:focus-visible::before { outline: 2px solid #e0e0e0; outline-offset: 2px; }
      body.idle #player:not(:focus-within) .player-mark { pointer-events: none; }
      #player-mark-name { position: fixed; z-index: 2; max-width: calc(100vw - 16px); background: #000; color: #e0e0e0;
        padding: 2px 4px; pointer-events: none; }
      #player-mark-name[hidden] { display: none; }
      @media (max-width: 600px) { #player { flex-wrap: wrap; } #player-track { order: 3; flex-basis: 100%; } }`;
    document.head.appendChild(style);
    document.body.appendChild(bar);
    seek = $('player-seek');
    time = $('player-time');
    play = $('player-play');
    play.addEventListener('click', () => press(Key.Pause));
    seek.addEventListener('input', () => {
      dragging = true;
      time.textContent = `${shown(Number(seek.value))} / ${shown(state.length, true)}`;
      seek.setAttribute('aria-valuetext', label(Number(seek.value)));
    });
    seek.addEventListener('change', () => {
      dragging = false;
      askMoment(Number(seek.value));
    });
    $('player-link').addEventListener('click', () => {
      state.link = location.origin + location.pathname + location.search + '#t=' + shown(state.now);
      if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(state.link).catch(() => {});
      $('status').textContent = 'link to this moment: ' + state.link;
    });
    bar.addEventListener('focusin', wake);
    for (const kind of ['pointermove', 'pointerdown', 'touchstart']) window.addEventListener(kind, wake, { passive: true });
    if (state.marks.length) Module.corvidPlayerMarks(state.marks, state.length);
  };
  if (document.readyState === 'loading') window.addEventListener('DOMContentLoaded', setUp);
  else setUp();
})();
