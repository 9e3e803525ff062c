// The page around the show: loads the program and its data once, starts the show at
// a click (a browser lets sound play only after the viewer acts) or at once with
// ?autostart where the browser allows sound, and says when the show has ended or
// could not start. window.vantrelle reports the page's state to whoever drives it.
'use strict';

(function () {
  const canvas = document.getElementById('screen');
  const notice = document.getElementById('notice');
  const message = document.getElementById('message');
  const action = document.getElementById('action');
  const hint = document.getElementById('hint');
  const autostart = new URLSearchParams(location.search).has('autostart');

  const page = {
    state: 'loading',      // loading, ready, starting, playing, ended, failed
    exitCode: null,
    output: [],            // the program's standard output, line by line
    errors: [],            // its standard error and anything that went wrong
    startedAt: null,       // performance.now() when the show was started
    firstFrameAt: null,    // ... and when its first frame was shown
    stats: null,           // passes and presents of the running show
    audioContext: null,
    runs: 0,
  };
  window.vantrelle = page;

  let program = null;      // the compiled program, kept for "watch again"
  let dataPackage = null;  // the data set, downloaded once

  function say(text, buttonText) {
    message.textContent = text;
    if (buttonText) {
      action.textContent = buttonText;
      action.hidden = false;
      action.focus();
    } else {
      action.hidden = true;
    }
    notice.hidden = false;
  }

  async function download(file) {
    const response = await fetch(file);
    if (!response.ok) throw new Error(file + ': ' + response.status + ' ' + response.statusText);
    return response.arrayBuffer();
  }

  async function load() {
    const [wasm, data] = await Promise.all([download('vantrelle.wasm'), download('vantrelle.data')]);
    program = await WebAssembly.compile(wasm);
    dataPackage = data;
  }

  function audioContext() {
    if (!page.audioContext) {
      const AudioContextClass = window.AudioContext || window.webkitAudioContext;
      if (AudioContextClass) page.audioContext = new AudioContextClass({ sampleRate: 48000 });
    }
    return page.audioContext;
  }

  function ended(code) {
    page.exitCode = code;
    page.stats = Object.assign({}, page.stats);
    if (code === 0) {
      page.state = 'ended';
      say('The show has ended.', 'Watch again');
    } else {
      page.state = 'failed';
      const why = page.output.length > 0 ? page.output[page.output.length - 1] : 'exit code ' + code;
      say('The show could not run: ' + why, 'Try again');
    }
    hint.hidden = true;
  }

  function failed(what) {
    page.state = 'failed';
    page.errors.push(String(what));
    say('The show stopped: ' + what, 'Try again');
    hint.hidden = true;
  }

  function start() {
    if (page.state === 'starting' || page.state === 'playing') return;
    page.state = 'starting';
    page.exitCode = null;
    page.output = [];
    page.runs++;
    notice.hidden = true;
    const context = audioContext();
    if (context && context.state !== 'running') context.resume().catch(() => {});
    page.startedAt = performance.now();
    page.firstFrameAt = null;
    createVantrelle({
      canvas: canvas,
      audioContext: context,
      print: (line) => page.output.push(line),
      printErr: (line) => page.errors.push(line),
      setTitle: (title) => { document.title = title; },
      onFirstFrame: () => { page.firstFrameAt = performance.now(); },
      onExit: ended,
      onAbort: failed,
      getPreloadedPackage: () => dataPackage,
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(program, imports).then((instance) => receive(instance, program), failed);
        return {};
      },
    }).then((instance) => {
      if (page.state === 'starting') page.state = 'playing';
      page.stats = instance.vantrelleStats;
    }, failed);
  }

  action.addEventListener('click', start);

  load().then(() => {
    page.state = 'ready';
    const context = autostart ? audioContext() : null;
    if (context && context.state === 'running') {
      start();
      return;
    }
    if (context) {
      // Some browsers resume a context without a gesture when their policy allows.
      context.resume().then(() => { if (context.state === 'running' && page.state === 'ready') start(); }, () => {});
    }
    say('Ready.', 'Start the show');
  }, (error) => failed('cannot load the show (' + error.message + ')'));
})();
