// The test back-end: a console that records presented frames instead of showing them,
// and time services on a simulated cycle counter.
#include "recording_backend.hpp"

#include <cstring>

#include "platform/console.hpp"
#include "platform/surface.hpp"
#include "platform/timing.hpp"

// A surface that is updated goes to its console, and an open console appends a full copy of the
// pixels to one list shared by all consoles, which the tests read and clear. state_ is set only
// while a console is open, and present ignores the call without it. Time stands still between
// sleeps.
struct ConsoleState {
  int width;
  int height;
};

namespace {
std::vector<PresentedFrame> frames;
std::uint64_t simulatedCycles = 0;
}  // namespace

const std::vector<PresentedFrame>& presentedFrames() { return frames; }
void forgetPresentedFrames() { frames.clear(); }

void Surface::update() {
  if (console_ != nullptr && valid()) console_->present(*this);
}

Console::~Console() { close(); }

bool Console::open(int width, int height, int, int, int, int) {
  // Dropping the old state first lets one console be reopened for scene after scene.
  close();
  state_ = new ConsoleState{width, height};
  return true;
}

void Console::title(const char*) {}
int Console::key() { return 0; }

void Console::close() {
  delete state_;
  state_ = nullptr;
}

void Console::present(const Surface& surface) {
  const auto* top = static_cast<const std::uint8_t*>(surface.lock());
  if (state_ == nullptr || top == nullptr) return;
  PresentedFrame frame{&surface, surface.width(), surface.height(), {}};
  frame.pixels.resize(static_cast<std::size_t>(surface.width()) * static_cast<std::size_t>(surface.height()));
  for (int row = 0; row < surface.height(); ++row) {
    // Copying row by row leaves out the gaps and follows a negative pitch, so the stored frame
    // runs from the top row down.
    std::memcpy(frame.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(surface.width()),
                top + static_cast<std::ptrdiff_t>(surface.pitch()) * row,
                static_cast<std::size_t>(surface.width()) * 4);
  }
  frames.push_back(std::move(frame));
}

std::uint64_t readCycleCounter() { return simulatedCycles; }

void sleepMilliseconds(unsigned milliseconds) { simulatedCycles += kSimulatedCyclesPerMillisecond * milliseconds; }

bool setThreadPriority(ThreadPriority) { return false; }
