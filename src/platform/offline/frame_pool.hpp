// The offline console's display buffers: a bounded set of frame-sized buffers shared by
// reference count, so a presented frame is written once and kept by whoever needs it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace offline {

class FramePool;

struct FrameBuffer {
  std::vector<std::uint32_t> pixels;
  std::atomic<int> references{0};
  FramePool* pool = nullptr;
};

class FramePool {
 public:
  explicit FramePool(std::size_t pixelCount) : pixelCount_(pixelCount) {}
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;

  // Sets how many buffers may exist at once (at least two: the display being shown and
  // the one being written). Lowering it below the buffers made already frees none.
  void setLimit(std::size_t limit);
  // A buffer with one reference, its pixels left as they were. Waits while every
  // buffer allowed is referenced.
  FrameBuffer* acquire();
  // Buffers made so far.
  std::size_t allocated();

  static void retain(FrameBuffer* buffer);
  // Drops one reference, from any thread; the last one gives the buffer back.
  static void release(FrameBuffer* buffer);

 private:
  void giveBack(FrameBuffer* buffer);

  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<FrameBuffer>> buffers_;
  std::vector<FrameBuffer*> free_;  // the most recently given back last: still in cache
  const std::size_t pixelCount_;
  std::size_t limit_ = 2;
  bool waiting_ = false;
};

}  // namespace offline
