// Offline console: no window. It keeps the display as a 320 x 200 frame, hands each
// frame to the capture tool's sink and moves the simulated clock on one frame per pass.
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.hpp"
#include "platform/offline.hpp"
#include "platform/surface.hpp"

// Turns the passes of the main loop into a stream of captured frames. present converts a surface
// into the display held here and emits it at once; key, polled at the end of a pass, emits the
// held picture again if no present came since the last poll. Both go through emitFrame, which
// serves the sink and then moves the frame count and clock on. The state exists from a successful
// open until close, and outside that time title, key and present do nothing.
struct ConsoleState {
  std::vector<std::uint32_t> display;
  std::string caption;
  bool presentedSincePoll = false;
};

namespace {

constexpr int kWidth = offline::kDisplayWidth;
constexpr int kHeight = offline::kDisplayHeight;

// Repeats the top three bits at the bottom so that the full range is reached: 31 gives 248 | 7 =
// 255, and 16 gives 128 | 4 = 132. v must not exceed 31.
std::uint32_t expand5(std::uint32_t v) { return (v << 3) | (v >> 2); }

// One pixel of a row of the given format, as 0x00RRGGBB.
std::uint32_t displayPixel(const std::uint8_t* row, int x, Format format, const std::uint32_t* palette,
                           int paletteSize) {
  switch (format) {
    case Format::ARGB8888: {
      std::uint32_t word;
      std::memcpy(&word, row + 4 * x, 4);
      return word & 0x00FFFFFFu;
    }
    case Format::RGB888: {
      // The first byte in memory is blue and the third red.
      const std::uint8_t* p = row + 3 * x;
      return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
             (static_cast<std::uint32_t>(p[2]) << 16);
    }
    case Format::ARGB1555: {
      const std::uint32_t v = static_cast<std::uint32_t>(row[2 * x]) | (static_cast<std::uint32_t>(row[2 * x + 1]) << 8);
      return expand5(v & 31u) | (expand5((v >> 5) & 31u) << 8) | (expand5((v >> 10) & 31u) << 16);
    }
    case Format::Indexed8: {
      const int index = row[x];
      // Without a palette, or with an index past its end, the pixel is black.
      return palette != nullptr && index < paletteSize ? palette[index] & 0x00FFFFFFu : 0u;
    }
    case Format::Invalid: break;
  }
  return 0;
}

void emitFrame(const ConsoleState& state, bool repeated) {
  void* context = nullptr;
  const offline::FrameSink sink = offline::detail::frameSink(&context);
  if (sink != nullptr) {
    // The pixels are the display itself, which the next present overwrites, so a sink that needs
    // them longer must copy them.
    const offline::Frame frame{offline::frameCount(), state.display.data(), repeated,
                               offline::detail::lastDeliveredValue()};
    sink(context, frame);
  }
  // Count and clock move on even without a sink, and after it, so that the sink sees this frame's
  // number.
  offline::detail::countFrame();
  offline::detail::advanceFrame();
}

}  // namespace

Console::~Console() { close(); }

bool Console::open(int width, int height, int, int, int, int) {
  // Tested before close, so a refused size leaves a display that is already open untouched.
  if (width != kWidth || height != kHeight) return false;
  close();
  state_ = new ConsoleState;
  state_->display.assign(static_cast<std::size_t>(kWidth) * kHeight, 0u);
  return true;
}

void Console::title(const char* text) {
  if (state_ != nullptr && text != nullptr) state_->caption = text;
}

int Console::key() {
  if (state_ == nullptr) return 0;
  // A pass that presented nothing still takes one frame's time, with the display
  // holding its last frame, so the run never stands still.
  if (!state_->presentedSincePoll) emitFrame(*state_, true);
  state_->presentedSincePoll = false;
  return offline::detail::takeStopRequest() ? 1 : 0;
}

void Console::close() {
  delete state_;
  state_ = nullptr;
}

void Console::present(const Surface& surface) {
  if (state_ == nullptr) return;
  const auto* top = static_cast<const std::uint8_t*>(surface.lock());
  if (top != nullptr) {
    // A larger surface is cropped at the right and bottom, a smaller one padded with black: 160 x
    // 100 fills the top left quarter.
    const int width = surface.width() < kWidth ? surface.width() : kWidth;
    const int height = surface.height() < kHeight ? surface.height() : kHeight;
    std::uint32_t* out = state_->display.data();
    for (int y = 0; y < kHeight; ++y, out += kWidth) {
      if (y >= height) {
        std::memset(out, 0, sizeof(std::uint32_t) * kWidth);
        continue;
      }
      // The signed product lets a negative pitch step backwards through memory.
      const std::uint8_t* row = top + static_cast<std::ptrdiff_t>(y) * surface.pitch();
      int x = 0;
      if (surface.format() == Format::ARGB8888) {
        for (; x < width; ++x) {
          std::uint32_t word;
          std::memcpy(&word, row + 4 * x, 4);
          out[x] = word & 0x00FFFFFFu;
        }
      } else {
        for (; x < width; ++x) out[x] = displayPixel(row, x, surface.format(), surface.palette(), surface.paletteSize());
      }
      for (; x < kWidth; ++x) out[x] = 0;
    }
  }
  state_->presentedSincePoll = true;
  emitFrame(*state_, false);
}
