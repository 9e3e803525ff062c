// The PNG worker pool: a bounded queue of frames filled in batches, drained by the
// workers, which wake one another while work remains.
#include "tools/capture/frame_writer.hpp"

#include <algorithm>
#include <cstdio>

#include "tools/capture/batch_thread.hpp"
#include "tools/capture/png_file.hpp"

namespace capture {

std::string frameFileName(std::uint64_t index) {
  char name[40];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(index));
  return name;
}

void FrameWriter::start(const std::string& directory, int width, int height, unsigned workers,
                        ReleasePixels release, unsigned batch) {
  directory_ = directory;
  width_ = width;
  height_ = height;
  release_ = release;
  if (workers == 0) workers = 1;
  batch_ = batch == 0 ? 1 : batch;
  // Enough frames queued that the caller, even when it shares a processor with the
  // workers, runs for half a queue at a stretch (a few milliseconds) before it waits.
  constexpr std::size_t kLeastCapacity = 64;
  capacity_ = std::max({4 * static_cast<std::size_t>(workers), kLeastCapacity, static_cast<std::size_t>(batch_)});
  unsent_.reserve(batch_);
  closing_ = false;
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

void FrameWriter::add(std::uint64_t index, const std::uint32_t* pixels, void* token, Extra extra) {
  unsent_.push_back(Job{index, pixels, token, extra});
  if (unsent_.size() >= batch_) handOver();
}

void FrameWriter::handOver() {
  if (unsent_.empty()) return;
  std::unique_lock lock(mutex_);
  if (queue_.size() + unsent_.size() > capacity_) {
    // Waits until the queue is down to half (or to room for the batch, if that is
    // less), so that the caller goes on for many frames at a stretch instead of being
    // woken for every frame taken: on a shared processor each wake costs the caller
    // its cache.
    resumeAt_ = std::min(capacity_ / 2, capacity_ - unsent_.size());
    producerWaiting_ = true;
    room_.wait(lock, [this] { return queue_.size() <= resumeAt_; });
    producerWaiting_ = false;
  }
  queue_.insert(queue_.end(), unsent_.begin(), unsent_.end());
  unsent_.clear();
  // One worker is woken; it wakes the next while frames are left.
  if (idleWorkers_ > 0) ready_.notify_one();
}

void FrameWriter::work() {
  markAsBatchWork();
  std::vector<std::uint8_t> encoded;
  std::string error;
  for (;;) {
    std::unique_lock lock(mutex_);
    if (!closing_ && queue_.empty()) {
      ++idleWorkers_;
      ready_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      --idleWorkers_;
    }
    if (queue_.empty()) return;
    const Job job = queue_.front();
    queue_.pop_front();
    const bool skip = failed_;
    if (!queue_.empty() && idleWorkers_ > 0) ready_.notify_one();
    if (producerWaiting_ && queue_.size() <= resumeAt_) room_.notify_one();
    lock.unlock();

    bool ok = true;
    if (!skip) {
      ok = encodePng(job.pixels, width_, height_, encoded);
      if (!ok) error = "cannot encode " + frameFileName(job.index) + ": out of memory";
      if (ok) ok = writeFile(directory_ + "/" + frameFileName(job.index), encoded, error);
    }
    if (job.extra.run != nullptr) job.extra.run(job.extra.context, job.pixels);
    if (release_ != nullptr) release_(job.token);

    if (!ok) {
      lock.lock();
      if (!failed_) {
        failed_ = true;
        error_ = error;
      }
    }
  }
}

bool FrameWriter::finish() {
  handOver();
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  return !failed_;
}

}  // namespace capture
