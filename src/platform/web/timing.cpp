// Time services of the web back-end: the page's high-resolution clock stands in for
// the cycle counter, and a sleep is a wait that gives the page its turn.
// Depends on: emscripten (emscripten_get_now), the page side in web_platform.js;
// platform/timing.hpp.
#include <emscripten.h>

#include "platform/timing.hpp"
#include "platform/web/web_bridge.hpp"

namespace {
// The page's clock counts milliseconds; the counter runs at a nominal 1 GHz.
constexpr double kCyclesPerMillisecond = 1.0e6;
}  // namespace

std::uint64_t readCycleCounter() {
  const double now = emscripten_get_now();
  return now > 0.0 ? static_cast<std::uint64_t>(now * kCyclesPerMillisecond) : 0u;
}

void sleepMilliseconds(unsigned milliseconds) { vantrelle_wait_milliseconds(milliseconds); }

// A page's script has no thread priorities to ask for.
bool setThreadPriority(ThreadPriority) { return false; }
