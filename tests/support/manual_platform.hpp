// A platform back-end for unit tests: a cycle counter that moves only when a test sets
// it or the code under test sleeps, priorities that are always granted, and a console
// that shows nothing. Tests link the library vantrelle_manual_platform in place of a
// real back-end.
#pragma once

#include <cstdint>

namespace manual_platform {
// Cycles that one millisecond of sleep adds to the counter.
inline constexpr std::uint64_t kCyclesPerMillisecond = 3'200'000;
// The counter itself, and how often the code under test has read it.
extern std::uint64_t cycleCounter;
extern int cycleCounterReads;
}  // namespace manual_platform
