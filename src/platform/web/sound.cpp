// The sound library's web back-end: the module engine renders the music on the page's
// main thread, a timer of the page keeps a quarter of a second of it scheduled ahead on
// the Web Audio timeline, and each synchronisation command is delivered once the
// audio clock says its row is being heard. There are no threads: the callback runs
// between passes of the main loop, as the page's timer or the console's wait calls
// in here.
// Depends on: emscripten, the page side in web_platform.js (Web Audio), the module
// engine (libopenmpt built for wasm); platform/sound.hpp.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/module_engine.hpp"
#include "platform/sound.hpp"
#include "platform/web/web_bridge.hpp"

struct MusicModuleState {
  ModuleEngine engine;
};

struct MusicPlaybackState {
  MusicModuleState* module = nullptr;
  MusicSyncCallback callback = nullptr;
  std::uint64_t queuedFrames = 0;   // frames handed to the page's schedule
  std::deque<SyncEvent> pending;    // rendered, not yet heard
};

namespace {

constexpr std::size_t kSliceFrames = 2048;  // one scheduled buffer, about 43 ms

struct WebSound {
  bool open = false;
  bool running = false;
  std::vector<std::unique_ptr<MusicModuleState>> modules;
  std::unique_ptr<MusicPlaybackState> playback;
  std::vector<float> slice;
  std::vector<SyncEvent> rendered;
  bool pumping = false;
};

WebSound sound;

void report(const std::string& cause) { std::fprintf(stderr, "sound: %s\n", cause.c_str()); }

bool knownModule(MusicModule module) {
  return module != nullptr && std::any_of(sound.modules.begin(), sound.modules.end(),
                                          [module](const auto& m) { return m.get() == module; });
}

void renderAhead(MusicPlaybackState& playback) {
  int wanted = vantrelle_audio_frames_wanted();
  while (wanted > 0) {
    const std::size_t frames = std::min<std::size_t>(kSliceFrames, static_cast<std::size_t>(wanted));
    sound.rendered.clear();
    playback.module->engine.render(sound.slice.data(), frames, sound.rendered);
    playback.pending.insert(playback.pending.end(), sound.rendered.begin(), sound.rendered.end());
    vantrelle_audio_queue(sound.slice.data(), static_cast<int>(frames));
    playback.queuedFrames += frames;
    wanted -= static_cast<int>(frames);
  }
}

void deliverHeard(MusicPlaybackState& playback) {
  const double heard = vantrelle_audio_heard_frames();
  while (!playback.pending.empty() && heard >= 0.0 && static_cast<double>(playback.pending.front().frame) <= heard) {
    const SyncEvent event = playback.pending.front();
    playback.pending.pop_front();
    if (playback.callback != nullptr) playback.callback(event.value, event.order, event.row);
    // The callback may not stop the playback; if it did, nothing here is left to use.
    if (sound.playback.get() != &playback) return;
  }
}

}  // namespace

namespace web {

void pumpSound() {
  if (!sound.open || !sound.running || !sound.playback || sound.pumping) return;
  sound.pumping = true;
  MusicPlaybackState& playback = *sound.playback;
  renderAhead(playback);
  deliverHeard(playback);
  sound.pumping = false;
}

}  // namespace web

extern "C" EMSCRIPTEN_KEEPALIVE void vantrelle_sound_pump() { web::pumpSound(); }

int MIDASconfig() { return 1; }

int MIDASinit() {
  if (sound.open) return 1;
  if (vantrelle_audio_open() == 0) {
    report("no audio output on this page");
    return 0;
  }
  sound.slice.assign(ModuleEngine::kChannels * kSliceFrames, 0.0f);
  sound.open = true;
  return 1;
}

MusicModule MIDASloadModule(const char* path) {
  if (!sound.open) {
    report("cannot load a module: not initialised");
    return nullptr;
  }
  auto module = std::make_unique<MusicModuleState>();
  if (!module->engine.loadFile(path)) {
    report("cannot load module " + module->engine.error());
    return nullptr;
  }
  sound.modules.push_back(std::move(module));
  return sound.modules.back().get();
}

MusicPlayback MIDASplayModule(MusicModule module, int loop) {
  if (!sound.open) {
    report("cannot play a module: not initialised");
    return nullptr;
  }
  if (!knownModule(module)) {
    report("cannot play a module that is not loaded");
    return nullptr;
  }
  if (sound.playback) {
    report("cannot play a module: another is playing");
    return nullptr;
  }
  if (!module->engine.start(loop != 0)) {
    report("cannot play the module: " + module->engine.error());
    return nullptr;
  }
  sound.playback = std::make_unique<MusicPlaybackState>();
  sound.playback->module = module;
  return sound.playback.get();
}

int MIDASstartBackgroundPlay(int) {
  if (!sound.open) return 0;
  sound.running = true;
  vantrelle_audio_start();
  web::pumpSound();
  return 1;
}

int MIDASsetMusicSyncCallback(MusicPlayback playback, MusicSyncCallback callback) {
  if (!sound.open || playback == nullptr || playback != sound.playback.get()) return 0;
  playback->callback = callback;
  return 1;
}

int MIDASstopBackgroundPlay() {
  if (!sound.open) return 0;
  sound.running = false;
  vantrelle_audio_stop();
  return 1;
}

int MIDASstopModule(MusicPlayback playback) {
  if (!sound.open) {
    report("cannot stop a module: not initialised");
    return 0;
  }
  if (playback == nullptr || playback != sound.playback.get()) {
    report("cannot stop a module that is not playing");
    return 0;
  }
  vantrelle_audio_stop();
  sound.playback.reset();
  return 1;
}

int MIDASfreeModule(MusicModule module) {
  if (!sound.open) {
    report("cannot free a module: not initialised");
    return 0;
  }
  if (!knownModule(module)) {
    report("cannot free a module that is not loaded");
    return 0;
  }
  if (sound.playback && sound.playback->module == module) {
    report("cannot free a module that is playing");
    return 0;
  }
  sound.modules.erase(std::find_if(sound.modules.begin(), sound.modules.end(),
                                   [module](const auto& m) { return m.get() == module; }));
  return 1;
}

int MIDASclose() {
  if (!sound.open) return 0;
  vantrelle_audio_close();
  sound.running = false;
  sound.playback.reset();
  sound.modules.clear();
  sound.open = false;
  return 1;
}
