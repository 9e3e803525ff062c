// Drawing of the progress bar with a carriage return, at most ten times a second.
#include "tools/capture/progress.hpp"

#include <cstdio>
#include <string>

namespace capture {

void ProgressBar::update(std::uint64_t frames, std::uint64_t totalFrames, bool force) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!force && drawn_ && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
  lastDrawn_ = now;
  drawn_ = true;
  const double wall = std::chrono::duration<double>(now - started_).count();
  const double show = static_cast<double>(frames) / fps_;
  const double speed = wall > 0.0 ? show / wall : 0.0;
  constexpr int kBarWidth = 24;
  std::string bar(kBarWidth, ' ');
  char left[32] = "?";
  if (totalFrames > 0) {
    const double done = frames >= totalFrames ? 1.0 : static_cast<double>(frames) / static_cast<double>(totalFrames);
    const int filled = static_cast<int>(done * kBarWidth);
    for (int i = 0; i < filled; ++i) bar[static_cast<std::size_t>(i)] = '#';
    if (speed > 0.0) {
      const double remaining = (static_cast<double>(totalFrames - (frames < totalFrames ? frames : totalFrames)) / fps_) / speed;
      std::snprintf(left, sizeof left, "%.0fs left", remaining);
    }
  }
  std::fprintf(stderr, "\r[%s] %llu frames  %.1fs of show  %.0fx real time  %s\x1b[K", bar.c_str(),
               static_cast<unsigned long long>(frames), show, speed, left);
  std::fflush(stderr);
}

void ProgressBar::clear() {
  if (!enabled_ || !drawn_) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace capture
