// Test stand-ins for the time services and the console's presentation.
#include "tests/effects/feedback/platform_stand_ins.hpp"

#include "platform/console.hpp"
#include "platform/timing.hpp"

namespace stand_in {
std::uint64_t cycleCounter = 0;
int cycleCounterReads = 0;
}  // namespace stand_in

std::uint64_t readCycleCounter() {
  ++stand_in::cycleCounterReads;
  return stand_in::cycleCounter;
}

void sleepMilliseconds(unsigned milliseconds) { stand_in::cycleCounter += milliseconds * stand_in::kCyclesPerMillisecond; }

bool setThreadPriority(ThreadPriority) { return true; }

void Console::present(const Surface&) {}
