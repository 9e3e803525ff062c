// Reference-counted display buffers of the offline console, made on demand up to a limit.
// Depends on: C++ threads only.
#include "platform/offline/frame_pool.hpp"

namespace offline {

void FramePool::setLimit(std::size_t limit) {
  std::lock_guard lock(mutex_);
  limit_ = limit < 2 ? 2 : limit;
}

FrameBuffer* FramePool::acquire() {
  std::unique_lock lock(mutex_);
  if (free_.empty() && buffers_.size() >= limit_) {
    waiting_ = true;
    freed_.wait(lock, [this] { return !free_.empty(); });
    waiting_ = false;
  }
  FrameBuffer* buffer = nullptr;
  if (!free_.empty()) {
    buffer = free_.back();
    free_.pop_back();
  } else {
    buffers_.push_back(std::make_unique<FrameBuffer>());
    buffer = buffers_.back().get();
    buffer->pixels.assign(pixelCount_, 0u);
    buffer->pool = this;
  }
  buffer->references.store(1, std::memory_order_relaxed);
  return buffer;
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
