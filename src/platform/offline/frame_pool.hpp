// The offline console's display buffers: a bounded set of frame-sized buffers shared by
// reference count, so a presented frame is written once and kept by whoever needs it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace offline {

class FramePool;

struct FrameBuffer {
  std::span<std::uint32_t> pixels;  // in one of the pool's blocks
  std::atomic<int> references{0};
  FramePool* pool = nullptr;
};

class FramePool {
 public:
  explicit FramePool(std::size_t pixelCount);
  ~FramePool();
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;

  // Sets how many buffers may exist at once (at least two: the display being shown and
  // the one being written). Lowering it below the buffers made already frees none.
  void setLimit(std::size_t limit);
  // A buffer with one reference, its pixels left as they were. Waits while every
  // buffer allowed is referenced, or while the buffers still to be had are being
  // prepared.
  FrameBuffer* acquire();
  // Makes buffers, their memory in place, until `count` exist (no more than the limit),
  // from any thread and without holding the pool while it writes the memory: fresh
  // memory costs a page fault a page on first touch, dear on a virtual machine, and
  // this takes that cost away from the thread that acquires.
  void prepare(std::size_t count);
  // Buffers made so far.
  std::size_t allocated();

  static void retain(FrameBuffer* buffer);
  // Drops one reference, from any thread; the last one gives the buffer back.
  static void release(FrameBuffer* buffer);

 private:
  void giveBack(FrameBuffer* buffer);
  std::uint32_t* newPixels();
  FrameBuffer* addBuffer(std::uint32_t* pixels);
  void* newBlock() const;

  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<FrameBuffer>> buffers_;
  std::vector<FrameBuffer*> free_;  // the most recently given back last: still in cache
  // The pixels live in blocks of a few buffers each, aligned to and a multiple of the
  // processor's large page, and the system is asked to back them with large pages: a
  // frame then spans one page instead of about sixty, and on a virtual machine, where a
  // page walk is dear, that halves the time to copy a frame into a buffer (which the
  // console does for every frame presented).
  std::vector<void*> blocks_;
  std::uint8_t* nextSlot_ = nullptr;
  std::size_t slotsLeft_ = 0;
  const std::size_t pixelCount_;
  const std::size_t slotBytes_;
  const std::size_t slotsPerBlock_;
  std::size_t limit_ = 2;
  std::size_t preparing_ = 0;  // buffers that prepare() is making outside the lock
  bool waiting_ = false;
};

}  // namespace offline
