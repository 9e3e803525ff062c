// The sound library on the offline back-end: the module is rendered by the shared
// module engine in step with the simulated clock, with no thread and no audio device.
// Each synchronisation command is delivered once the clock reaches the sample where
// its row starts, so the frame drawn at that moment already shows its scene.
// Depends on: the module engine (libopenmpt >= 0.5); platform/sound.hpp, offline/.
#include <string>
#include <vector>

#include "platform/module_engine.hpp"
#include "platform/offline/back_end.hpp"
#include "platform/sound.hpp"

struct MusicModuleState {
  ModuleEngine engine;
};

struct MusicPlaybackState {
  MusicModuleState* module = nullptr;
  std::uint64_t startUnits = 0;       // the clock when playback began
  MusicSyncCallback callback = nullptr;
  std::uint64_t rendered = 0;         // samples taken from the engine, silence included
  std::uint64_t handedOut = 0;        // samples given to the audio sink
  std::vector<std::int16_t> ahead;    // rendered but not yet handed out
  std::vector<SyncEvent> pending;     // reached by rendering, not yet by the clock
};

namespace {

constexpr std::size_t kSliceSamples = 4096;

void deliver(offline::BackEnd& state, const SyncEvent& event) {
  state.syncLog.push_back(event);
  if (state.playing->callback != nullptr) {
    state.lastDeliveredValue = event.value;
    state.playing->callback(event.value, event.order, event.row);
  }
}

}  // namespace

namespace offline {

const std::vector<SyncEvent>& syncLog() { return backEnd().syncLog; }
bool songPlayedThrough() { return backEnd().songPlayedThrough; }
const char* soundError() { return backEnd().soundError.c_str(); }

void renderMusicToClock() {
  BackEnd& state = backEnd();
  if (state.playing == nullptr) return;
  MusicPlaybackState& playback = *state.playing;
  const std::uint64_t units = state.clockUnits - playback.startUnits;
  const std::uint64_t target =
      static_cast<std::uint64_t>(static_cast<unsigned __int128>(units) * kSampleRate / state.unitsPerSecond());
  if (target >= playback.module->engine.songFrames()) state.songPlayedThrough = true;
  // One sample beyond the clock, so that a row starting exactly at the clock's sample
  // is already known.
  std::int16_t slice[2 * kSliceSamples];
  while (playback.rendered < target + 1) {
    const std::uint64_t wanted = target + 1 - playback.rendered;
    const std::size_t count = wanted < kSliceSamples ? static_cast<std::size_t>(wanted) : kSliceSamples;
    playback.module->engine.render(slice, count, playback.pending);
    if (playback.module->engine.finished() && !playback.module->engine.error().empty()) {
      state.soundError = playback.module->engine.error();
    }
    playback.ahead.insert(playback.ahead.end(), slice, slice + 2 * count);
    playback.rendered += count;
  }

  const std::uint64_t due = target - playback.handedOut;
  if (due > 0) {
    if (state.settings.audioSink != nullptr) {
      state.settings.audioSink(state.settings.audioContext, playback.ahead.data(), static_cast<std::size_t>(due));
    }
    playback.ahead.erase(playback.ahead.begin(), playback.ahead.begin() + static_cast<std::ptrdiff_t>(2 * due));
    playback.handedOut = target;
  }

  std::size_t reached = 0;
  while (reached < playback.pending.size() && playback.pending[reached].frame <= target) {
    deliver(state, playback.pending[reached]);
    if (state.playing == nullptr) return;
    ++reached;
  }
  playback.pending.erase(playback.pending.begin(), playback.pending.begin() + static_cast<std::ptrdiff_t>(reached));
}

}  // namespace offline

int MIDASconfig() { return 1; }

int MIDASinit() {
  offline::backEnd().soundOpen = true;
  return 1;
}

MusicModule MIDASloadModule(const char* path) {
  offline::BackEnd& state = offline::backEnd();
  if (!state.soundOpen || path == nullptr) return nullptr;
  auto* module = new MusicModuleState;
  if (!module->engine.loadFile(path)) {
    state.soundError = module->engine.error();
    delete module;
    return nullptr;
  }
  return module;
}

MusicPlayback MIDASplayModule(MusicModule module, int loop) {
  offline::BackEnd& state = offline::backEnd();
  if (!state.soundOpen || module == nullptr || state.playing != nullptr) return nullptr;
  if (!module->engine.start(loop != 0)) {
    state.soundError = module->engine.error();
    return nullptr;
  }
  auto* playback = new MusicPlaybackState;
  playback->module = module;
  playback->startUnits = state.clockUnits;
  state.musicStartUnits = state.clockUnits;
  state.playing = playback;
  return playback;
}

// Playback moves with the simulated clock; there is no background to start.
int MIDASstartBackgroundPlay(int) { return offline::backEnd().soundOpen ? 1 : 0; }

int MIDASsetMusicSyncCallback(MusicPlayback playback, MusicSyncCallback callback) {
  if (playback == nullptr || playback != offline::backEnd().playing) return 0;
  playback->callback = callback;
  // Commands on the very first row are due now, before the first frame.
  offline::renderMusicToClock();
  return 1;
}

int MIDASstopBackgroundPlay() { return offline::backEnd().soundOpen ? 1 : 0; }

int MIDASstopModule(MusicPlayback playback) {
  offline::BackEnd& state = offline::backEnd();
  if (playback == nullptr || playback != state.playing) return 0;
  delete playback;
  state.playing = nullptr;
  return 1;
}

int MIDASfreeModule(MusicModule module) {
  const offline::BackEnd& state = offline::backEnd();
  if (module == nullptr || (state.playing != nullptr && state.playing->module == module)) return 0;
  delete module;
  return 1;
}

int MIDASclose() {
  offline::BackEnd& state = offline::backEnd();
  if (!state.soundOpen) return 0;
  state.soundOpen = false;
  return 1;
}
