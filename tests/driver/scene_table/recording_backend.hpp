// A platform back-end for tests: a console that keeps a copy of every surface
// presented on it, and a cycle counter that only moves when the program sleeps.
#pragma once

#include <cstdint>
#include <vector>

class Surface;

struct PresentedFrame {
  const Surface* surface;  // the surface that was presented
  int width;
  int height;
  std::vector<std::uint32_t> pixels;  // its pixels at that moment, row-major
};

// Every frame presented since the last forgetPresentedFrames, oldest first.
const std::vector<PresentedFrame>& presentedFrames();
void forgetPresentedFrames();

// Cycles the simulated counter advances per millisecond slept.
inline constexpr std::uint64_t kSimulatedCyclesPerMillisecond = 3'000'000;
