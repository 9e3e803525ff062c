// The cycle clock: start mark, 32-cycle ticks since it, one-second calibration.
#include "driver/cycle_clock.hpp"

#include "platform/clock.hpp"
#include "platform/timing.hpp"

namespace {
std::uint64_t startMark = 0;
}

std::int64_t ticksPerSecond = 0;

void CycleClock::start() { startMark = readCycleCounter(); }

// The shift divides by 32 and drops the remainder: 100 cycles after the mark give 3 ticks.
std::uint64_t CycleClock::elapsed() { return (readCycleCounter() - startMark) >> 5; }

void calibrateCycleClock() {
  CycleClock::start();
  setThreadPriority(ThreadPriority::TimeCritical);
  // Read after the priority change, so the cost of that call stays outside the measured second.
  const std::uint64_t before = CycleClock::elapsed();
  sleepMilliseconds(1000);
  ticksPerSecond = static_cast<std::int64_t>(CycleClock::elapsed() - before);
  setThreadPriority(ThreadPriority::AboveNormal);
  // Comes last because cycleClockSeconds divides by ticksPerSecond, which is 0 until the line
  // above stores it.
  setClockSource(cycleClockSeconds);
}

double cycleClockSeconds() {
  return static_cast<double>(CycleClock::elapsed()) / static_cast<double>(ticksPerSecond);
}
