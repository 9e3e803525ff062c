// The offline back-end's state: everything its console, sound and timing share, in one
// record behind one accessor. Internal to the back-end; the capture tool uses offline.hpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/module_engine.hpp"
#include "platform/offline/frame_pool.hpp"
#include "platform/offline/offline.hpp"

struct MusicPlaybackState;

namespace offline {

struct BackEnd {
  Settings settings;  // as configure() left them: at least 1 frame a second, 2 buffers

  // The simulated clock, in units of 1 / (1000 x fps) seconds, so that frame steps and
  // milliseconds of sleep are both whole numbers of units. Only frames and sleeps move it.
  std::uint64_t clockUnits = 0;
  std::uint64_t musicStartUnits = 0;  // the clock when playback began, once it has
  std::uint64_t framesEmitted = 0;
  bool stopRequested = false;  // by requestStop; every later key poll reports a key

  FramePool displayPool{static_cast<std::size_t>(kDisplayWidth) * kDisplayHeight};

  bool soundOpen = false;                // between MIDASinit and MIDASclose
  MusicPlaybackState* playing = nullptr;  // the one playback, while it plays
  std::vector<SyncEvent> syncLog;        // every command reached, in order
  std::uint32_t lastDeliveredValue = 0;
  bool songPlayedThrough = false;
  std::string soundError;

  std::uint64_t unitsPerSecond() const { return 1000u * static_cast<std::uint64_t>(settings.framesPerSecond); }
};

// The one state of the process. Never destroyed: a sink's worker threads may still give
// display buffers back while the process exits.
BackEnd& backEnd();

// Renders the music up to the simulated clock and delivers the commands it reached;
// the console and the sleep call it whenever they move the clock.
void renderMusicToClock();

}  // namespace offline
