// Live console on SDL2: a resizable window that shows the 320 x 200 frame at the 4:3
// aspect of the screens it was made for, sharply scaled and letterboxed, with key
// presses (and the close button) as the way out. The window lives on a thread of its
// own (display_window.hpp); the main thread's passes are paced here to 70 a second.
// Depends on: platform/console.hpp, surface.hpp, live/display_window.hpp.
#include <chrono>
#include <new>
#include <thread>

#include "platform/console.hpp"
#include "platform/live/display_window.hpp"
#include "platform/surface.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The original display ran at 70 Hz, and the flares and feedback trails advance one
// step per pass: 70 passes a second keep their speed, and the live show the same as
// the capture's, whatever the monitor refreshes at.
constexpr auto kPassPeriod = std::chrono::nanoseconds(1'000'000'000 / 70);
constexpr auto kLongestCatchUp = std::chrono::seconds(1);

}  // namespace

struct ConsoleState {
  DisplayWindow window;
  Clock::time_point nextPass{};
};

namespace {

// Waits until the current pass's period is over, on a fixed schedule of 70 passes a
// second. A pass that ran late (a busy machine, a slow frame) is followed by passes
// without a wait until the schedule is met again, so that the show keeps its count of
// passes, and the flares their place, against the clock; a run more than a second
// behind (the machine suspended, say) starts a new schedule instead of racing.
void pace(ConsoleState& state) {
  const auto now = Clock::now();
  if (state.nextPass == Clock::time_point{} || now > state.nextPass + kLongestCatchUp) {
    state.nextPass = now + kPassPeriod;
    return;
  }
  if (now < state.nextPass) std::this_thread::sleep_until(state.nextPass);
  state.nextPass += kPassPeriod;
}

}  // namespace

void Surface::update() {
  if (console_ != nullptr && valid()) console_->present(*this);
}

Console::~Console() { close(); }

bool Console::open(int width, int height, int mode, int, int, int) {
  close();
  if (width <= 0 || height <= 0 || mode != kModeVirtual32) return false;
  auto* state = new (std::nothrow) ConsoleState;
  if (state == nullptr) return false;
  if (!state->window.open(width, height, chosenLivePresentPath())) {
    delete state;
    return false;
  }
  state_ = state;
  return true;
}

void Console::title(const char* text) {
  if (state_ != nullptr) state_->window.setTitle(text);
}

// Every pass of the main loop ends with this poll, so the passes are paced here,
// whether or not they presented.
int Console::key() {
  if (state_ == nullptr) return 0;
  pace(*state_);
  return state_->window.endRequested() ? 1 : 0;
}

void Console::close() {
  if (state_ == nullptr) return;
  state_->window.close();
  delete state_;
  state_ = nullptr;
}

void Console::present(const Surface& surface) {
  if (state_ != nullptr) state_->window.show(surface);
}
