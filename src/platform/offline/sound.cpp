// The sound library on the offline back-end: the module is rendered by the shared
// module engine in step with the simulated clock, with no thread and no audio device.
// Each synchronisation command is delivered once the clock reaches the sample where
// its row starts, so the frame drawn at that moment already shows its scene.
// Depends on: the module engine (libopenmpt >= 0.5); platform/sound.hpp, offline/.
#include <string>
#include <vector>

#include "platform/module_engine.hpp"
#include "platform/offline/offline.hpp"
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

bool initialised = false;
MusicPlaybackState* playing = nullptr;
std::vector<offline::SyncEvent> syncEvents;
std::uint32_t lastValue = 0;
bool wrapped = false;
std::string lastError;

constexpr std::size_t kSliceSamples = 4096;

void deliver(const SyncEvent& event) {
  const bool delivered = playing->callback != nullptr;
  if (!syncEvents.empty() && syncEvents.front().order == event.order && syncEvents.front().row == event.row) wrapped = true;
  syncEvents.push_back(offline::SyncEvent{event.frame, event.order, event.row, event.value, delivered});
  if (delivered) {
    lastValue = event.value;
    playing->callback(event.value, event.order, event.row);
  }
}

}  // namespace

namespace offline {

std::uint64_t renderedSamples() { return playing != nullptr ? playing->handedOut : 0; }
const std::vector<SyncEvent>& syncLog() { return syncEvents; }
bool musicWrapped() { return wrapped; }
const char* soundError() { return lastError.c_str(); }

namespace detail {

std::uint32_t lastDeliveredValue() { return lastValue; }

void renderSoundToClock() {
  if (playing == nullptr) return;
  MusicPlaybackState& playback = *playing;
  const std::uint64_t units = clockUnits() - playback.startUnits;
  const std::uint64_t target = static_cast<std::uint64_t>(
      static_cast<unsigned __int128>(units) * kSampleRate / (1000u * static_cast<std::uint64_t>(framesPerSecond())));
  // One sample beyond the clock, so that a row starting exactly at the clock's sample
  // is already known.
  std::int16_t slice[2 * kSliceSamples];
  while (playback.rendered < target + 1) {
    const std::uint64_t wanted = target + 1 - playback.rendered;
    const std::size_t count = wanted < kSliceSamples ? static_cast<std::size_t>(wanted) : kSliceSamples;
    playback.module->engine.render(slice, count, playback.pending);
    if (playback.module->engine.finished() && !playback.module->engine.error().empty()) {
      lastError = playback.module->engine.error();
    }
    playback.ahead.insert(playback.ahead.end(), slice, slice + 2 * count);
    playback.rendered += count;
  }

  const std::uint64_t due = target - playback.handedOut;
  if (due > 0) {
    void* context = nullptr;
    if (const AudioSink sink = audioSink(&context)) sink(context, playback.ahead.data(), static_cast<std::size_t>(due));
    playback.ahead.erase(playback.ahead.begin(), playback.ahead.begin() + static_cast<std::ptrdiff_t>(2 * due));
    playback.handedOut = target;
  }

  std::size_t reached = 0;
  while (reached < playback.pending.size() && playback.pending[reached].frame <= target) {
    deliver(playback.pending[reached]);
    if (playing == nullptr) return;
    ++reached;
  }
  playback.pending.erase(playback.pending.begin(), playback.pending.begin() + static_cast<std::ptrdiff_t>(reached));
}

}  // namespace detail
}  // namespace offline

int MIDASconfig() { return 1; }

int MIDASinit() {
  initialised = true;
  return 1;
}

MusicModule MIDASloadModule(const char* path) {
  if (!initialised || path == nullptr) return nullptr;
  auto* module = new MusicModuleState;
  if (!module->engine.loadFile(path)) {
    lastError = module->engine.error();
    delete module;
    return nullptr;
  }
  return module;
}

MusicPlayback MIDASplayModule(MusicModule module, int loop) {
  if (!initialised || module == nullptr || playing != nullptr) return nullptr;
  if (!module->engine.start(loop != 0)) {
    lastError = module->engine.error();
    return nullptr;
  }
  auto* playback = new MusicPlaybackState;
  playback->module = module;
  playback->startUnits = offline::detail::clockUnits();
  playing = playback;
  return playback;
}

// Playback moves with the simulated clock; there is no background to start.
int MIDASstartBackgroundPlay(int) { return initialised ? 1 : 0; }

int MIDASsetMusicSyncCallback(MusicPlayback playback, MusicSyncCallback callback) {
  if (playback == nullptr || playback != playing) return 0;
  playback->callback = callback;
  // Commands on the very first row are due now, before the first frame.
  offline::detail::renderSoundToClock();
  return 1;
}

int MIDASstopBackgroundPlay() { return initialised ? 1 : 0; }

int MIDASstopModule(MusicPlayback playback) {
  if (playback == nullptr || playback != playing) return 0;
  delete playback;
  playing = nullptr;
  return 1;
}

int MIDASfreeModule(MusicModule module) {
  if (module == nullptr || (playing != nullptr && playing->module == module)) return 0;
  delete module;
  return 1;
}

int MIDASclose() {
  if (!initialised) return 0;
  initialised = false;
  return 1;
}
