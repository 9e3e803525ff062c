// Test stand-ins for the platform services the effect's library pulls in: a cycle
// counter set by hand, a sleep that advances it, and a console that shows nothing.
#pragma once

#include <cstdint>

namespace stand_in {
// Cycles that one millisecond of sleep adds to the counter.
inline constexpr std::uint64_t kCyclesPerMillisecond = 3'200'000;
extern std::uint64_t cycleCounter;
extern int cycleCounterReads;
}  // namespace stand_in
