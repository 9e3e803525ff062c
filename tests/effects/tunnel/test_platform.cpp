// The platform back-end of the tunnel tests: a cycle counter set by hand in place of
// the hardware one, sleeps and priorities that do nothing, and a console that shows
// nothing (the tests never present a surface).
#include "tests/effects/tunnel/test_timing.hpp"

#include "platform/console.hpp"
#include "platform/timing.hpp"

std::uint64_t testCycleCounter = 0;

std::uint64_t readCycleCounter() { return testCycleCounter; }

void sleepMilliseconds(unsigned) {}

bool setThreadPriority(ThreadPriority) { return true; }

void Console::present(const Surface&) {}
