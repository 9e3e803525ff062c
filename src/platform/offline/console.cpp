// Offline console: no window. It keeps the display as a 320 x 200 frame in a shared
// buffer, hands each frame to the capture tool's sink and moves the simulated clock on
// one frame per pass.
#include <cstring>
#include <string>

#include "platform/console.hpp"
#include "platform/offline/frame_pool.hpp"
#include "platform/offline/offline.hpp"
#include "platform/processor_features.hpp"
#include "platform/surface.hpp"

struct ConsoleState {
  offline::FrameBuffer* display = nullptr;  // one reference is the console's own
  std::string caption;
  bool presentedSincePoll = false;
};

namespace {

constexpr int kWidth = offline::kDisplayWidth;
constexpr int kHeight = offline::kDisplayHeight;

// Never destroyed: a sink's worker threads may still give buffers back while the
// process exits.
offline::FramePool& displayPool() {
  static offline::FramePool& pool = *new offline::FramePool(static_cast<std::size_t>(kWidth) * kHeight);
  return pool;
}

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
      return palette != nullptr && index < paletteSize ? palette[index] & 0x00FFFFFFu : 0u;
    }
    case Format::Invalid: break;
  }
  return 0;
}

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

// Writes the surface as the display: rows beyond it are black, and so are columns.
void writeDisplay(const Surface& surface, const std::uint8_t* top, std::uint32_t* out, bool stream) {
  const auto copy = stream ? streamBytes : [](void* to, const void* from, std::size_t bytes) { std::memcpy(to, from, bytes); };
  const int width = surface.width() < kWidth ? surface.width() : kWidth;
  const int height = surface.height() < kHeight ? surface.height() : kHeight;
  const bool direct = surface.format() == Format::ARGB8888;
  constexpr std::size_t kRowBytes = sizeof(std::uint32_t) * kWidth;
  if (direct && width == kWidth && height == kHeight && surface.pitch() == static_cast<int>(kRowBytes)) {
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
    int x = 0;
    if (direct) {
      copy(out, row, sizeof(std::uint32_t) * static_cast<std::size_t>(width));
      x = width;
    } else {
      for (; x < width; ++x) out[x] = displayPixel(row, x, surface.format(), surface.palette(), surface.paletteSize());
    }
    for (; x < kWidth; ++x) out[x] = 0;
  }
  if (stream) finishStreaming();
}

void emitFrame(const ConsoleState& state, bool repeated) {
  void* context = nullptr;
  const offline::FrameSink sink = offline::detail::frameSink(&context);
  if (sink != nullptr) {
    const offline::Frame frame{offline::frameCount(), state.display->pixels.data(), repeated,
                               offline::detail::lastDeliveredValue(), state.display};
    sink(context, frame);
  }
  offline::detail::countFrame();
  offline::detail::advanceFrame();
}

}  // namespace

namespace offline {

FrameBuffer* retainFrame(FrameBuffer* buffer) {
  FramePool::retain(buffer);
  return buffer;
}

void releaseFrame(FrameBuffer* buffer) { FramePool::release(buffer); }

const std::uint32_t* framePixels(const FrameBuffer* buffer) { return buffer->pixels.data(); }

}  // namespace offline

Console::~Console() { close(); }

bool Console::open(int width, int height, int, int, int, int) {
  if (width != kWidth || height != kHeight) return false;
  close();
  state_ = new ConsoleState;
  offline::FramePool& pool = displayPool();
  pool.setLimit(offline::detail::displayBuffers());
  state_->display = pool.acquire();
  std::memset(state_->display->pixels.data(), 0, sizeof(std::uint32_t) * state_->display->pixels.size());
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
  if (state_ != nullptr && state_->display != nullptr) offline::FramePool::release(state_->display);
  delete state_;
  state_ = nullptr;
}

void Console::present(const Surface& surface) {
  if (state_ == nullptr) return;
  const auto* top = static_cast<const std::uint8_t*>(surface.lock());
  if (top != nullptr) {
    // The frame shown is overwritten in place unless the sink still keeps it.
    const bool kept = state_->display->references.load(std::memory_order_acquire) != 1;
    if (kept) {
      offline::FramePool::release(state_->display);
      state_->display = displayPool().acquire();
    }
    writeDisplay(surface, top, state_->display->pixels.data(), kept);
  }
  state_->presentedSincePoll = true;
  emitFrame(*state_, false);
}
