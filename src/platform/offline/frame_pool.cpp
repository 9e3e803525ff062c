// Reference-counted display buffers of the offline console, made on demand up to a limit.
// Depends on: C++ threads only, and madvise where the system has it.
#include "platform/offline/frame_pool.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace offline {
namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

std::size_t roundUp(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

FramePool::FramePool(std::size_t pixelCount)
    : pixelCount_(pixelCount),
      slotBytes_(roundUp(sizeof(std::uint32_t) * (pixelCount > 0 ? pixelCount : 1), 64)),
      slotsPerBlock_(slotBytes_ < kLargePage ? kLargePage / slotBytes_ : 1) {}

FramePool::~FramePool() {
  for (void* block : blocks_) ::operator delete(block, std::align_val_t{kLargePage});
}

// A block of slotsPerBlock_ slots, black, its pages in place.
void* FramePool::newBlock() const {
  const std::size_t bytes = roundUp(slotsPerBlock_ * slotBytes_, kLargePage);
  void* block = ::operator new(bytes, std::align_val_t{kLargePage});
#ifdef MADV_HUGEPAGE
  // Only advice: without large pages the buffers work the same, a little slower.
  madvise(block, bytes, MADV_HUGEPAGE);
#endif
  std::memset(block, 0, bytes);
  return block;
}

// A slot of the newest block, or of a new one.
std::uint32_t* FramePool::newPixels() {
  if (slotsLeft_ == 0) {
    void* block = newBlock();
    blocks_.push_back(block);
    nextSlot_ = static_cast<std::uint8_t*>(block);
    slotsLeft_ = slotsPerBlock_;
  }
  auto* pixels = reinterpret_cast<std::uint32_t*>(nextSlot_);
  nextSlot_ += slotBytes_;
  --slotsLeft_;
  return pixels;
}

void FramePool::setLimit(std::size_t limit) {
  std::lock_guard lock(mutex_);
  limit_ = limit < 2 ? 2 : limit;
}

FrameBuffer* FramePool::addBuffer(std::uint32_t* pixels) {
  buffers_.push_back(std::make_unique<FrameBuffer>());
  FrameBuffer* buffer = buffers_.back().get();
  buffer->pixels = std::span<std::uint32_t>(pixels, pixelCount_);
  buffer->pool = this;
  return buffer;
}

FrameBuffer* FramePool::acquire() {
  std::unique_lock lock(mutex_);
  if (free_.empty() && (preparing_ > 0 || buffers_.size() >= limit_)) {
    waiting_ = true;
    freed_.wait(lock, [this] { return !free_.empty() || (preparing_ == 0 && buffers_.size() < limit_); });
    waiting_ = false;
  }
  FrameBuffer* buffer = nullptr;
  if (!free_.empty()) {
    buffer = free_.back();
    free_.pop_back();
  } else {
    buffer = addBuffer(newPixels());
  }
  buffer->references.store(1, std::memory_order_relaxed);
  return buffer;
}

void FramePool::prepare(std::size_t count) {
  for (;;) {
    std::size_t slots = 0;
    {
      std::lock_guard lock(mutex_);
      const std::size_t wanted = std::min(count, limit_);
      const std::size_t made = buffers_.size() + preparing_;
      if (made >= wanted) return;
      slots = std::min(slotsPerBlock_, wanted - made);
      preparing_ += slots;
    }
    void* block = newBlock();
    std::lock_guard lock(mutex_);
    blocks_.push_back(block);
    // Behind the buffers given back, which are more likely still in a cache.
    for (std::size_t i = 0; i < slots; ++i) {
      auto* pixels = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(block) + i * slotBytes_);
      free_.insert(free_.begin(), addBuffer(pixels));
    }
    preparing_ -= slots;
    if (waiting_) freed_.notify_all();
  }
}

std::size_t FramePool::allocated() {
  std::lock_guard lock(mutex_);
  return buffers_.size();
}

void FramePool::retain(FrameBuffer* buffer) { buffer->references.fetch_add(1, std::memory_order_relaxed); }

void FramePool::release(FrameBuffer* buffer) {
  if (buffer->references.fetch_sub(1, std::memory_order_acq_rel) == 1) buffer->pool->giveBack(buffer);
}

void FramePool::giveBack(FrameBuffer* buffer) {
  std::lock_guard lock(mutex_);
  free_.push_back(buffer);
  if (waiting_) freed_.notify_one();
}

}  // namespace offline
