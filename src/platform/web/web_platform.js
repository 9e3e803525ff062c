// The page's side of the web back-end: the console on a <canvas>, the keyboard, the
// pacing of the main loop against the page's refreshes, and the sound through Web
// Audio. The C++ side (console.cpp, sound.cpp, timing.cpp) calls the functions below;
// the page hands in the canvas and the audio context through the module's options.

mergeInto(LibraryManager.library, {
  $VantrelleWeb__deps: ['$Asyncify'],
  $VantrelleWeb__postset: 'VantrelleWeb.setUp();',
  $VantrelleWeb: {
    // The show's pace: 70 passes of the main loop a second, as on the 70 Hz display it
    // was made for; the flares and the trails move one step per pass.
    passPeriod: 1000 / 70,
    sampleRate: 48000,
    // Most passes one refresh may run: a slow page starts a new schedule instead.
    passesPerRefreshLimit: 3,

    canvas: null,
    context2d: null,
    image: null,
    keyPressed: false,
    listening: false,
    nextPassTime: null,
    refreshTime: null,
    passesThisRefresh: 0,
    stats: null,

    audio: null,

    setUp: function() {
      VantrelleWeb.stats = {
        startedAt: performance.now(),
        firstFrameAt: null,
        passes: 0,
        presents: 0,
        heardFrames: -1,   // music frames heard so far
        keyPressed: false,
      };
      Module['vantrelleStats'] = VantrelleWeb.stats;
      addOnExit(function() { VantrelleWeb.shutDown(); });
    },

    onKey: function(event) {
      if (event.repeat) return;
      VantrelleWeb.keyPressed = true;
      VantrelleWeb.stats.keyPressed = true;
      event.preventDefault();
    },

    // With Asyncify, main's final return comes back through a wake-up rather than to
    // the runtime that called it, which would then never exit; this ends the program
    // with main's result once every wait is over.
    watchingMain: false,
    watchMain: function() {
      if (VantrelleWeb.watchingMain) return;
      VantrelleWeb.watchingMain = true;
      Asyncify.whenDone().then(function(code) {
        try {
          exit(code);
        } catch (e) {
          if (!(e instanceof ExitStatus)) throw e;
        }
      }, function(error) {
        abort(error);
      });
    },

    shutDown: function() {
      VantrelleWeb.closeConsole();
      VantrelleWeb.closeAudio();
    },

    closeConsole: function() {
      if (VantrelleWeb.listening) window.removeEventListener('keydown', VantrelleWeb.onKey, true);
      VantrelleWeb.listening = false;
      VantrelleWeb.canvas = null;
      VantrelleWeb.context2d = null;
      VantrelleWeb.image = null;
    },

    // Runs `wake` at the page's next refresh, or after a while when the page is hidden
    // and refreshes stop, so that the show goes on (slowly) in a background tab.
    atNextRefresh: function(wake) {
      var done = false;
      var timer = 0;
      var go = function(time) {
        if (done) return;
        done = true;
        clearTimeout(timer);
        wake(time);
      };
      requestAnimationFrame(go);
      timer = setTimeout(function() { go(performance.now()); }, 250);
    },

    // Ends one pass of the main loop. Passes keep a schedule of 70 a second: each
    // refresh of the page runs the passes whose time has come by then (none, one or
    // a few), so the show keeps its speed on a display of any refresh rate.
    waitForPass: function(wake) {
      var self = VantrelleWeb;
      self.stats.passes++;
      var now = performance.now();
      if (self.nextPassTime === null) self.nextPassTime = now;
      self.nextPassTime += self.passPeriod;
      if (self.refreshTime !== null && self.nextPassTime <= self.refreshTime &&
          self.passesThisRefresh < self.passesPerRefreshLimit) {
        self.passesThisRefresh++;
        wake();
        return;
      }
      var onRefresh = function(time) {
        if (self.nextPassTime > time + 0.5) {
          self.atNextRefresh(onRefresh);
          return;
        }
        if (time - self.nextPassTime > self.passesPerRefreshLimit * self.passPeriod) self.nextPassTime = time;
        self.refreshTime = time;
        self.passesThisRefresh = 1;
        wake();
      };
      self.atNextRefresh(onRefresh);
    },

    // The audio clock. With an audio context the music is played by scheduling
    // buffers back to back on the context's timeline; without one (no Web Audio) the
    // same schedule runs silently on the page's clock.
    openAudio: function() {
      var context = Module['audioContext'] || null;
      if (!context) {
        var AudioContextClass = window.AudioContext || window.webkitAudioContext;
        if (AudioContextClass) {
          try {
            context = new AudioContextClass({ sampleRate: VantrelleWeb.sampleRate });
          } catch (e) {
            context = null;
          }
        }
      }
      var output = null;
      if (context) {
        output = context.createGain();
        output.connect(context.destination);
      }
      VantrelleWeb.audio = {
        context: context,
        output: output,
        playing: false,
        pumpTimer: 0,
        nextStart: 0,      // where the next buffer begins, in seconds of the audio clock
        queuedFrames: 0,   // music frames handed to the schedule
        segments: [],      // runs without a gap: {frame, time}
        sources: [],
      };
      Module['vantrelleAudio'] = context;
      return 1;
    },

    audioNow: function() {
      var audio = VantrelleWeb.audio;
      return audio.context ? audio.context.currentTime : performance.now() / 1000;
    },

    // The moment of the audio clock that the listener hears now.
    heardTime: function() {
      var audio = VantrelleWeb.audio;
      var context = audio.context;
      if (!context) return performance.now() / 1000;
      if (context.getOutputTimestamp) {
        var stamp = context.getOutputTimestamp();
        if (stamp && stamp.contextTime > 0 && stamp.performanceTime > 0) {
          return stamp.contextTime + (performance.now() - stamp.performanceTime) / 1000;
        }
      }
      return context.currentTime - (context.outputLatency || 0) - (context.baseLatency || 0);
    },

    startAudio: function() {
      var audio = VantrelleWeb.audio;
      if (!audio || audio.playing) return;
      audio.playing = true;
      audio.pumpTimer = setInterval(function() {
        if (!ABORT && VantrelleWeb.audio && VantrelleWeb.audio.playing) Module['_vantrelle_sound_pump']();
      }, 20);
    },

    stopAudio: function() {
      var audio = VantrelleWeb.audio;
      if (!audio) return;
      audio.playing = false;
      clearInterval(audio.pumpTimer);
      audio.pumpTimer = 0;
      audio.sources.forEach(function(source) {
        try { source.stop(); } catch (e) {}
        source.disconnect();
      });
      audio.sources = [];
      audio.segments = [];
      audio.queuedFrames = 0;
      audio.nextStart = 0;
    },

    closeAudio: function() {
      if (!VantrelleWeb.audio) return;
      VantrelleWeb.stopAudio();
      if (VantrelleWeb.audio.output) VantrelleWeb.audio.output.disconnect();
      VantrelleWeb.audio = null;
    },

    // Frames to render now to keep the schedule ahead of the clock: a quarter of a
    // second, or more while the page is hidden and its timers are slowed down.
    framesWanted: function() {
      var audio = VantrelleWeb.audio;
      if (!audio || !audio.playing) return 0;
      var now = VantrelleWeb.audioNow();
      var lead = document.hidden ? 2.0 : 0.25;
      if (audio.nextStart < now + 0.01) {
        // First buffer, or the schedule ran dry: start again a little ahead.
        audio.nextStart = now + 0.05;
        audio.segments.push({ frame: audio.queuedFrames, time: audio.nextStart });
      }
      var wanted = Math.ceil((now + lead - audio.nextStart) * VantrelleWeb.sampleRate);
      return wanted > 0 ? wanted : 0;
    },

    queue: function(samples, frames) {
      var audio = VantrelleWeb.audio;
      var rate = VantrelleWeb.sampleRate;
      if (audio.context) {
        var buffer = audio.context.createBuffer(2, frames, rate);
        var left = buffer.getChannelData(0);
        var right = buffer.getChannelData(1);
        for (var i = 0; i < frames; i++) {
          left[i] = samples[2 * i];
          right[i] = samples[2 * i + 1];
        }
        var source = audio.context.createBufferSource();
        source.buffer = buffer;
        source.connect(audio.output);
        source.onended = function() {
          var at = audio.sources.indexOf(source);
          if (at >= 0) audio.sources.splice(at, 1);
          source.disconnect();
        };
        source.start(audio.nextStart);
        audio.sources.push(source);
      }
      audio.nextStart += frames / rate;
      audio.queuedFrames += frames;
    },

    // Music frames the listener has heard, or -1 before the first one.
    heardFrames: function() {
      var audio = VantrelleWeb.audio;
      if (!audio || audio.segments.length === 0) return -1;
      var time = VantrelleWeb.heardTime();
      var segments = audio.segments;
      var at = segments.length - 1;
      while (at >= 0 && segments[at].time > time) at--;
      if (at < 0) return -1;
      // Segments older than the one being heard are no longer needed.
      if (at > 0) {
        segments.splice(0, at);
        at = 0;
      }
      var end = segments.length > 1 ? segments[1].frame : audio.queuedFrames;
      var frame = segments[0].frame + Math.floor((time - segments[0].time) * VantrelleWeb.sampleRate);
      if (frame > end) frame = end;
      VantrelleWeb.stats.heardFrames = frame;
      return frame;
    },
  },

  vantrelle_console_open__deps: ['$VantrelleWeb'],
  vantrelle_console_open: function(width, height) {
    var canvas = Module['canvas'];
    if (!canvas || !canvas.getContext) return 0;
    var context2d = canvas.getContext('2d', { alpha: false });
    if (!context2d) return 0;
    canvas.width = width;
    canvas.height = height;
    context2d.fillStyle = '#000';
    context2d.fillRect(0, 0, width, height);
    VantrelleWeb.canvas = canvas;
    VantrelleWeb.context2d = context2d;
    VantrelleWeb.image = context2d.createImageData(width, height);
    VantrelleWeb.keyPressed = false;
    window.addEventListener('keydown', VantrelleWeb.onKey, true);
    VantrelleWeb.listening = true;
    return 1;
  },

  vantrelle_console_title__deps: ['$VantrelleWeb'],
  vantrelle_console_title: function(text) {
    var title = UTF8ToString(text);
    if (Module['setTitle']) Module['setTitle'](title);
    else document.title = title;
  },

  vantrelle_console_present__deps: ['$VantrelleWeb'],
  vantrelle_console_present: function(rgba, width, height) {
    var self = VantrelleWeb;
    if (!self.context2d) return;
    if (self.canvas.width !== width || self.canvas.height !== height) {
      self.canvas.width = width;
      self.canvas.height = height;
      self.image = self.context2d.createImageData(width, height);
    }
    self.image.data.set(HEAPU8.subarray(rgba, rgba + 4 * width * height));
    self.context2d.putImageData(self.image, 0, 0);
    self.stats.presents++;
    if (self.stats.firstFrameAt === null) {
      self.stats.firstFrameAt = performance.now();
      if (Module['onFirstFrame']) Module['onFirstFrame']();
    }
  },

  vantrelle_console_key__deps: ['$VantrelleWeb'],
  vantrelle_console_key: function() {
    return VantrelleWeb.keyPressed ? 1 : 0;
  },

  vantrelle_console_close__deps: ['$VantrelleWeb'],
  vantrelle_console_close: function() {
    VantrelleWeb.closeConsole();
  },

  vantrelle_wait_for_pass__deps: ['$VantrelleWeb', '$Asyncify'],
  vantrelle_wait_for_pass: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      VantrelleWeb.watchMain();
      VantrelleWeb.waitForPass(function() { wakeUp(); });
    });
  },

  vantrelle_wait_milliseconds__deps: ['$VantrelleWeb', '$Asyncify'],
  vantrelle_wait_milliseconds: function(milliseconds) {
    return Asyncify.handleSleep(function(wakeUp) {
      VantrelleWeb.watchMain();
      setTimeout(function() { wakeUp(); }, milliseconds);
    });
  },

  vantrelle_audio_open__deps: ['$VantrelleWeb'],
  vantrelle_audio_open: function() {
    return VantrelleWeb.openAudio();
  },

  vantrelle_audio_start__deps: ['$VantrelleWeb'],
  vantrelle_audio_start: function() {
    VantrelleWeb.startAudio();
  },

  vantrelle_audio_stop__deps: ['$VantrelleWeb'],
  vantrelle_audio_stop: function() {
    VantrelleWeb.stopAudio();
  },

  vantrelle_audio_close__deps: ['$VantrelleWeb'],
  vantrelle_audio_close: function() {
    VantrelleWeb.closeAudio();
  },

  vantrelle_audio_frames_wanted__deps: ['$VantrelleWeb'],
  vantrelle_audio_frames_wanted: function() {
    return VantrelleWeb.framesWanted();
  },

  vantrelle_audio_queue__deps: ['$VantrelleWeb'],
  vantrelle_audio_queue: function(samples, frames) {
    VantrelleWeb.queue(HEAPF32.subarray(samples >> 2, (samples >> 2) + 2 * frames), frames);
  },

  vantrelle_audio_heard_frames__deps: ['$VantrelleWeb'],
  vantrelle_audio_heard_frames: function() {
    return VantrelleWeb.heardFrames();
  },
});
