// Simulated time services of the offline back-end: a cycle counter that runs at a fixed
// nominal rate on a clock moved on only by frames and sleeps, and the back-end's settings.
// Depends on: the C++ library only; platform/timing.hpp, offline/.
#include <algorithm>

#include "platform/offline/offline.hpp"
#include "platform/timing.hpp"

namespace {

offline::Settings settings;
std::uint64_t clock = 0;  // in units of 1 / (1000 x fps) seconds
std::uint64_t frames = 0;
bool stopRequested = false;

std::uint64_t unitsPerSecond() { return 1000u * static_cast<std::uint64_t>(settings.framesPerSecond); }

}  // namespace

namespace offline {

void configure(const Settings& wanted) {
  settings = wanted;
  settings.framesPerSecond = std::max(1, wanted.framesPerSecond);
  settings.displayBuffers = std::max<std::size_t>(2, wanted.displayBuffers);
}

void requestStop() { stopRequested = true; }

int framesPerSecond() { return settings.framesPerSecond; }

double simulatedSeconds() { return static_cast<double>(clock) / static_cast<double>(unitsPerSecond()); }

std::uint64_t frameCount() { return frames; }

namespace detail {

void advanceFrame() {
  clock += 1000;
  renderSoundToClock();
}

std::uint64_t clockUnits() { return clock; }

FrameSink frameSink(void** context) {
  *context = settings.frameContext;
  return settings.frameSink;
}

AudioSink audioSink(void** context) {
  *context = settings.audioContext;
  return settings.audioSink;
}

void countFrame() { ++frames; }

bool takeStopRequest() { return stopRequested; }

std::size_t displayBuffers() { return settings.displayBuffers; }

}  // namespace detail

}  // namespace offline

std::uint64_t readCycleCounter() {
  const auto cycles = static_cast<unsigned __int128>(clock) * offline::kCyclesPerSecond / unitsPerSecond();
  return static_cast<std::uint64_t>(cycles);
}

void sleepMilliseconds(unsigned milliseconds) {
  clock += static_cast<std::uint64_t>(milliseconds) * static_cast<std::uint64_t>(settings.framesPerSecond);
  offline::detail::renderSoundToClock();
}

// Priorities mean nothing to a simulated clock; the request is granted.
bool setThreadPriority(ThreadPriority) { return true; }
