// Offline console: no window. It keeps the display as a 320 x 200 frame in a shared
// buffer, hands each frame to the capture tool's sink and moves the simulated clock on
// one frame per pass.
// Depends on: the C++ library only; platform/console.hpp, surface.hpp, offline/.
#include <algorithm>
#include <cstring>

#include "platform/console.hpp"
#include "platform/offline/back_end.hpp"
#include "platform/processor_features.hpp"
#include "platform/surface.hpp"

struct ConsoleState {
  offline::FrameBuffer* display = nullptr;  // one reference is the console's own
  bool presentedSincePoll = false;
};

namespace {

constexpr int kWidth = offline::kDisplayWidth;
constexpr int kHeight = offline::kDisplayHeight;


// Copies with stores that bypass the cache where the machine has them: the buffer is
// read next by another thread, and its old lines are likely in another core's cache,
// so plain stores would first fetch every line only to overwrite it.
#if VANTRELLE_WIDE_VECTORS()
// The same with whole 64-byte lines, which the processor writes out without combining
// partial ones: about a fifth faster for a frame.
VANTRELLE_AVX512 void streamLines(std::uint8_t* out, const std::uint8_t* in, std::size_t bytes) {
  const std::size_t head = (64 - reinterpret_cast<std::uintptr_t>(out) % 64) % 64;
  if (head >= bytes) {
    std::memcpy(out, in, bytes);
    return;
  }
  std::memcpy(out, in, head);
  out += head;
  in += head;
  bytes -= head;
  for (; bytes >= 256; bytes -= 256, out += 256, in += 256) {
    const __m512i a = _mm512_loadu_si512(in);
    const __m512i b = _mm512_loadu_si512(in + 64);
    const __m512i c = _mm512_loadu_si512(in + 128);
    const __m512i d = _mm512_loadu_si512(in + 192);
    _mm512_stream_si512(reinterpret_cast<__m512i*>(out), a);
    _mm512_stream_si512(reinterpret_cast<__m512i*>(out + 64), b);
    _mm512_stream_si512(reinterpret_cast<__m512i*>(out + 128), c);
    _mm512_stream_si512(reinterpret_cast<__m512i*>(out + 192), d);
  }
  for (; bytes >= 64; bytes -= 64, out += 64, in += 64) {
    _mm512_stream_si512(reinterpret_cast<__m512i*>(out), _mm512_loadu_si512(in));
  }
  std::memcpy(out, in, bytes);
}
#endif

void streamBytes(void* to, const void* from, std::size_t bytes) {
#if VANTRELLE_WIDE_VECTORS()
  if (processor::hasAvx512()) {
    streamLines(static_cast<std::uint8_t*>(to), static_cast<const std::uint8_t*>(from), bytes);
    return;
  }
#endif
#if VANTRELLE_SSE2_VECTORS()
  auto* out = static_cast<std::uint8_t*>(to);
  const auto* in = static_cast<const std::uint8_t*>(from);
  if (reinterpret_cast<std::uintptr_t>(out) % 16 == 0) {
    for (; bytes >= 64; bytes -= 64, out += 64, in += 64) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48));
      _mm_stream_si128(reinterpret_cast<__m128i*>(out), a);
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + 16), b);
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + 32), c);
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + 48), d);
    }
  }
  std::memcpy(out, in, bytes);
#else
  std::memcpy(to, from, bytes);
#endif
}

// Makes streamed stores visible to other threads before the buffer is handed on.
void finishStreaming() {
#if VANTRELLE_SSE2_VECTORS()
  _mm_sfence();
#endif
}

// Writes an ARGB8888 surface as the display: rows beyond it are black, and so are columns.
void writeDisplay(const Surface& surface, const std::uint8_t* top, std::uint32_t* out, bool stream) {
  const auto copy = stream ? streamBytes : [](void* to, const void* from, std::size_t bytes) { std::memcpy(to, from, bytes); };
  const int width = surface.width() < kWidth ? surface.width() : kWidth;
  const int height = surface.height() < kHeight ? surface.height() : kHeight;
  constexpr std::size_t kRowBytes = sizeof(std::uint32_t) * kWidth;
  if (width == kWidth && height == kHeight && surface.pitch() == static_cast<int>(kRowBytes)) {
    copy(out, top, kRowBytes * kHeight);
    if (stream) finishStreaming();
    return;
  }
  for (int y = 0; y < kHeight; ++y, out += kWidth) {
    if (y >= height) {
      std::memset(out, 0, kRowBytes);
      continue;
    }
    const std::uint8_t* row = top + static_cast<std::ptrdiff_t>(y) * surface.pitch();
    copy(out, row, sizeof(std::uint32_t) * static_cast<std::size_t>(width));
    for (int x = width; x < kWidth; ++x) out[x] = 0;
  }
  if (stream) finishStreaming();
}

// Hands the display to the sink as the frame of this pass, then moves the clock on by
// one frame step and the music with it.
void emitFrame(const ConsoleState& console, bool repeated) {
  offline::BackEnd& state = offline::backEnd();
  if (state.settings.frameSink != nullptr) {
    const std::uint64_t sinceMusic = state.clockUnits - std::min(state.musicStartUnits, state.clockUnits);
    offline::Frame frame{};
    frame.index = state.framesEmitted;
    frame.showSeconds = static_cast<double>(sinceMusic) / static_cast<double>(state.unitsPerSecond());
    frame.pixels = console.display->pixels.data();
    frame.repeated = repeated;
    frame.syncValue = state.lastDeliveredValue;
    frame.buffer = console.display;
    state.settings.frameSink(state.settings.frameContext, frame);
  }
  ++state.framesEmitted;
  state.clockUnits += 1000;
  offline::renderMusicToClock();
}

}  // namespace

namespace offline {

void prepareDisplayBuffers() {
  BackEnd& state = backEnd();
  state.displayPool.setLimit(state.settings.displayBuffers);
  state.displayPool.prepare(state.settings.displayBuffers);
}

FrameBuffer* retainFrame(FrameBuffer* buffer) {
  FramePool::retain(buffer);
  return buffer;
}

void releaseFrame(FrameBuffer* buffer) { FramePool::release(buffer); }

const std::uint32_t* framePixels(const FrameBuffer* buffer) { return buffer->pixels.data(); }

}  // namespace offline

void Surface::update() {
  if (console_ != nullptr && valid()) console_->present(*this);
}

Console::~Console() { close(); }

bool Console::open(int width, int height, int, int, int, int) {
  if (width != kWidth || height != kHeight) return false;
  close();
  state_ = new ConsoleState;
  offline::BackEnd& state = offline::backEnd();
  state.displayPool.setLimit(state.settings.displayBuffers);
  state_->display = state.displayPool.acquire();
  std::memset(state_->display->pixels.data(), 0, sizeof(std::uint32_t) * state_->display->pixels.size());
  return true;
}

// The recorder has no window for a caption.
void Console::title(const char*) {}

int Console::key() {
  if (state_ == nullptr) return 0;
  // A pass that presented nothing still takes one frame's time, with the display
  // holding its last frame, so the run never stands still.
  if (!state_->presentedSincePoll) emitFrame(*state_, true);
  state_->presentedSincePoll = false;
  return offline::backEnd().stopRequested ? 1 : 0;
}

void Console::close() {
  if (state_ != nullptr && state_->display != nullptr) offline::FramePool::release(state_->display);
  delete state_;
  state_ = nullptr;
}

void Console::present(const Surface& surface) {
  if (state_ == nullptr || surface.format() != Format::ARGB8888) return;
  const auto* top = static_cast<const std::uint8_t*>(surface.lock());
  if (top == nullptr) return;
  state_->presentedSincePoll = true;
  // Without a sink no one can see the display: the frame is only counted.
  if (offline::backEnd().settings.frameSink == nullptr) {
    emitFrame(*state_, false);
    return;
  }
  // The frame shown is overwritten in place unless the sink still keeps it.
  const bool kept = state_->display->references.load(std::memory_order_acquire) != 1;
  if (kept) {
    offline::FramePool::release(state_->display);
    state_->display = offline::backEnd().displayPool.acquire();
  }
  writeDisplay(surface, top, state_->display->pixels.data(), kept);
  emitFrame(*state_, false);
}
