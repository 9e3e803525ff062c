// The clock of the benchmarks that draw whole frames: seconds of the monotonic clock
// since the first reading, so the effects move on from frame to frame as in the show.
#pragma once

#include <chrono>

#include "platform/clock.hpp"

namespace bench {

inline double wallSeconds() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Makes wallSeconds the clock that the effects read.
inline void useWallClock() { setClockSource(wallSeconds); }

}  // namespace bench
