// Web console: the page's <canvas> shows each presented surface, pixel for pixel (the
// page scales it to 4:3, sharply, with letterboxing), and a key pressed on the page is
// the way out. Each pass of the main loop ends in Console::key, which gives the page
// its turn and keeps the passes at 70 a second against the page's refreshes.
// Depends on: emscripten (Asyncify), the page side in web_platform.js;
// platform/console.hpp, surface.hpp.
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/console.hpp"
#include "platform/surface.hpp"
#include "platform/web/web_bridge.hpp"

struct ConsoleState {
  std::vector<std::uint8_t> rgba;  // the frame as the canvas takes it
};

void Surface::update() {
  if (console_ != nullptr && valid()) console_->present(*this);
}

Console::~Console() { close(); }

bool Console::open(int width, int height, int mode, int, int, int) {
  close();
  if (width <= 0 || height <= 0 || mode != kModeVirtual32) return false;
  if (vantrelle_console_open(width, height) == 0) return false;
  state_ = new (std::nothrow) ConsoleState;
  if (state_ == nullptr) {
    vantrelle_console_close();
    return false;
  }
  return true;
}

void Console::title(const char* text) {
  if (state_ != nullptr && text != nullptr) vantrelle_console_title(text);
}

int Console::key() {
  if (state_ == nullptr) return 0;
  web::pumpSound();
  vantrelle_wait_for_pass();
  // What was heard while the page had its turn decides the next pass's scene.
  web::pumpSound();
  return vantrelle_console_key() != 0 ? 1 : 0;
}

void Console::close() {
  if (state_ == nullptr) return;
  vantrelle_console_close();
  delete state_;
  state_ = nullptr;
}

void Console::present(const Surface& surface) {
  if (state_ == nullptr || surface.format() != Format::ARGB8888) return;
  const auto* top = static_cast<const std::uint8_t*>(surface.lock());
  if (top == nullptr) return;
  const int width = surface.width();
  const int height = surface.height();
  std::vector<std::uint8_t>& rgba = state_->rgba;
  rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  std::uint8_t* out = rgba.data();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = top + static_cast<std::ptrdiff_t>(y) * surface.pitch();
    for (int x = 0; x < width; ++x, out += 4) {
      std::uint32_t pixel;
      std::memcpy(&pixel, row + 4 * x, 4);
      out[0] = static_cast<std::uint8_t>(pixel >> 16);
      out[1] = static_cast<std::uint8_t>(pixel >> 8);
      out[2] = static_cast<std::uint8_t>(pixel);
      out[3] = 0xFF;
    }
  }
  vantrelle_console_present(rgba.data(), width, height);
}
