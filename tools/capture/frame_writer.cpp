// The PNG worker pool: a bounded queue of frame copies, drained by the workers.
#include "tools/capture/frame_writer.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "tools/capture/png_file.hpp"

namespace capture {

std::string frameFileName(std::uint64_t index) {
  char name[40];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(index));
  return name;
}

void FrameWriter::start(const std::string& directory, int width, int height, unsigned workers) {
  directory_ = directory;
  width_ = width;
  height_ = height;
  if (workers == 0) workers = 1;
  capacity_ = 4 * static_cast<std::size_t>(workers);
  closing_ = false;
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

void FrameWriter::add(std::uint64_t index, const std::uint32_t* pixels) {
  const std::size_t count = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  std::unique_lock lock(mutex_);
  if (queue_.size() >= capacity_) {
    const auto before = std::chrono::steady_clock::now();
    room_.wait(lock, [this] { return queue_.size() < capacity_; });
    waitedSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  }
  std::vector<std::uint32_t> copy;
  if (!spare_.empty()) {
    copy = std::move(spare_.back());
    spare_.pop_back();
  }
  lock.unlock();
  copy.assign(pixels, pixels + count);
  lock.lock();
  queue_.push_back(Job{index, std::move(copy)});
  ready_.notify_one();
}

void FrameWriter::work() {
  std::vector<std::uint8_t> encoded;
  std::string error;
  for (;;) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    const bool skip = failed_;
    room_.notify_one();
    lock.unlock();

    bool ok = true;
    if (!skip) {
      ok = encodePng(job.pixels.data(), width_, height_, encoded);
      if (!ok) error = "cannot encode " + frameFileName(job.index) + ": out of memory";
      if (ok) ok = writeFile(directory_ + "/" + frameFileName(job.index), encoded, error);
    }

    lock.lock();
    if (!ok && !failed_) {
      failed_ = true;
      error_ = error;
    }
    spare_.push_back(std::move(job.pixels));
  }
}

bool FrameWriter::finish() {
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
