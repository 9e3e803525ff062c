// The cycle clock over a simulated counter: calibration, priorities, and seconds that
// stay continuous where a 32-bit tick count would have wrapped.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/cycle_clock.hpp"
#include "platform/clock.hpp"
#include "platform/timing.hpp"

namespace {
std::uint64_t simulatedCycles = 0;
std::uint64_t cyclesPerMillisecond = 3'000'000;  // a 3 GHz processor
std::vector<ThreadPriority> priorities;
}  // namespace

std::uint64_t readCycleCounter() { return simulatedCycles; }
void sleepMilliseconds(unsigned milliseconds) { simulatedCycles += milliseconds * cyclesPerMillisecond; }
bool setThreadPriority(ThreadPriority priority) {
  priorities.push_back(priority);
  return true;
}

namespace {

TEST(CycleClock, CalibrationCountsTheTicksOfOneSecondAtTimeCriticalPriority) {
  simulatedCycles = 123456789;
  priorities.clear();
  calibrateCycleClock();
  EXPECT_EQ(ticksPerSecond, 3'000'000'000 / 32);
  EXPECT_EQ(priorities, (std::vector{ThreadPriority::TimeCritical, ThreadPriority::AboveNormal}));
  // The start mark was set before the calibration second, which the clock already holds,
  // and the effects now read the same clock.
  EXPECT_DOUBLE_EQ(cycleClockSeconds(), 1.0);
  EXPECT_DOUBLE_EQ(secondsSinceStart(), 1.0);
}

TEST(CycleClock, ASleepThatOvershootsRaisesTheRateInProportion) {
  simulatedCycles = 0;
  cyclesPerMillisecond = 3'300'000;  // the second lasted 1.1 s of a 3 GHz processor
  calibrateCycleClock();
  EXPECT_EQ(ticksPerSecond, 3'300'000'000 / 32);
  cyclesPerMillisecond = 3'000'000;
}

TEST(CycleClock, SecondsStayContinuousPastTheOld32BitWrap) {
  simulatedCycles = 5;
  calibrateCycleClock();
  // 2^37 cycles is where a 32-bit count of 32-cycle ticks ran out.
  const std::uint64_t wrap = std::uint64_t{1} << 37;
  simulatedCycles = 5 + wrap - 32 * 1000;
  const double before = secondsSinceStart();
  simulatedCycles = 5 + wrap + 32 * 1000;
  const double after = secondsSinceStart();
  EXPECT_GT(after, before);
  EXPECT_NEAR(after - before, 64000.0 / 3e9, 1e-9);
  EXPECT_NEAR(after, static_cast<double>(wrap) / 3e9, 1e-3);
}

}  // namespace
