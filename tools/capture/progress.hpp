// The progress bar on standard error: frames, show seconds, speed against real time
// and the time left, redrawn in place a few times a second.
#pragma once

#include <chrono>
#include <cstdint>

namespace capture {

class ProgressBar {
 public:
  // Draws nothing unless enabled (standard error a terminal and not --quiet).
  ProgressBar(bool enabled, int framesPerSecond) : enabled_(enabled), fps_(framesPerSecond) {}

  // totalFrames 0: not known yet.
  void update(std::uint64_t frames, std::uint64_t totalFrames, bool force = false);
  // Clears the bar's line.
  void clear();

 private:
  bool enabled_;
  int fps_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastDrawn_{};
};

}  // namespace capture
