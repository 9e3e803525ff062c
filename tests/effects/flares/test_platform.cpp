// Test stand-ins for the platform back-end: a cycle counter the tests set by hand, a
// sleep that advances it, priorities that are granted, and a console that shows nothing.
#include "platform/console.hpp"
#include "platform/timing.hpp"
#include "tests/effects/flares/test_platform.hpp"

namespace flares_test {
std::uint64_t simulatedCycles = 0;
}

std::uint64_t readCycleCounter() { return flares_test::simulatedCycles; }
void sleepMilliseconds(unsigned milliseconds) { flares_test::simulatedCycles += milliseconds * 1'000'000ull; }
bool setThreadPriority(ThreadPriority) { return true; }
void Console::present(const Surface&) {}
