// Simulated time services of the offline back-end: a cycle counter that runs at a fixed
// nominal rate on a clock moved on only by frames and sleeps, and the back-end's settings.
// Depends on: the C++ library only; platform/timing.hpp, offline/.
#include <algorithm>

#include "platform/offline/back_end.hpp"
#include "platform/timing.hpp"

namespace offline {

BackEnd& backEnd() {
  static BackEnd& state = *new BackEnd;
  return state;
}

void configure(const Settings& wanted) {
  Settings& settings = backEnd().settings;
  settings = wanted;
  settings.framesPerSecond = std::max(1, wanted.framesPerSecond);
  settings.displayBuffers = std::max<std::size_t>(2, wanted.displayBuffers);
}

void requestStop() { backEnd().stopRequested = true; }

std::uint64_t framesEmitted() { return backEnd().framesEmitted; }

}  // namespace offline

std::uint64_t readCycleCounter() {
  const offline::BackEnd& state = offline::backEnd();
  const auto cycles =
      static_cast<unsigned __int128>(state.clockUnits) * offline::kCyclesPerSecond / state.unitsPerSecond();
  return static_cast<std::uint64_t>(cycles);
}

void sleepMilliseconds(unsigned milliseconds) {
  offline::BackEnd& state = offline::backEnd();
  state.clockUnits +=
      static_cast<std::uint64_t>(milliseconds) * static_cast<std::uint64_t>(state.settings.framesPerSecond);
  offline::renderMusicToClock();
}

// Priorities mean nothing to a simulated clock; the request is granted.
bool setThreadPriority(ThreadPriority) { return true; }
