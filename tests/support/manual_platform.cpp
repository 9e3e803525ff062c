// The manual platform back-end of the unit tests.
#include "tests/support/manual_platform.hpp"

#include "platform/console.hpp"
#include "platform/timing.hpp"

namespace manual_platform {
std::uint64_t cycleCounter = 0;
int cycleCounterReads = 0;
}  // namespace manual_platform

std::uint64_t readCycleCounter() {
  ++manual_platform::cycleCounterReads;
  return manual_platform::cycleCounter;
}

void sleepMilliseconds(unsigned milliseconds) {
  manual_platform::cycleCounter += milliseconds * manual_platform::kCyclesPerMillisecond;
}

bool setThreadPriority(ThreadPriority) { return true; }

// Surfaces made without a console never present; the surface code still refers to these.
Console::~Console() { close(); }
bool Console::open(int, int, int, int, int, int) { return false; }
void Console::title(const char*) {}
int Console::key() { return 0; }
void Console::close() {}
void Console::present(const Surface&) {}
