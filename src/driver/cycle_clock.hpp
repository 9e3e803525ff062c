// The presentation's only time base: processor cycles counted in ticks of 32 cycles
// from a start mark set once at start-up, and the number of ticks in one second,
// measured once over a one-second sleep.
//
// The tick count is kept 64 bits wide: a 32-bit count of 32-cycle ticks would wrap
// after 2^37 cycles (under a minute at 3 GHz) and throw every effect back to its start.
#pragma once

#include <cstdint>

namespace CycleClock {
// Stores the current cycle counter as the start mark.
void start();
// Ticks of 32 cycles since the start mark.
std::uint64_t elapsed();
}  // namespace CycleClock

// Ticks in one second, measured during start-up.
extern std::int64_t ticksPerSecond;

// Runs the calibration: start mark, one second's sleep at time-critical priority,
// then above-normal priority for the rest of the run. Then makes the cycle clock the
// clock that the effects read (platform/clock.hpp).
void calibrateCycleClock();

// Seconds since the start mark: elapsed / ticksPerSecond in double precision.
double cycleClockSeconds();
