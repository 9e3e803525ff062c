// Blocks of sound handed from the render thread to the WAV writing thread and back.
#include "tools/capture/audio_writer.hpp"

#include <algorithm>

#include "tools/capture/batch_thread.hpp"

namespace capture {

AudioWriter::~AudioWriter() { drain(); }

bool AudioWriter::open(const std::string& path, int sampleRate, std::string& error) {
  if (!file_.open(path, sampleRate, error)) return false;
  filling_.reserve(2 * kBlockPairs);
  blocks_ = 1;
  closing_ = false;
  failed_.store(false);
  thread_ = std::thread([this] { work(); });
  return true;
}

bool AudioWriter::write(const std::int16_t* interleaved, std::size_t count) {
  if (failed_.load(std::memory_order_relaxed)) return false;
  if (!thread_.joinable()) return file_.write(interleaved, count);
  while (count > 0) {
    const std::size_t room = kBlockPairs - filling_.size() / 2;
    const std::size_t taken = std::min(room, count);
    filling_.insert(filling_.end(), interleaved, interleaved + 2 * taken);
    interleaved += 2 * taken;
    count -= taken;
    if (filling_.size() == 2 * kBlockPairs) queueFilling();
  }
  return true;
}

void AudioWriter::queueFilling() {
  std::unique_lock lock(mutex_);
  full_.push_back(std::move(filling_));
  ready_.notify_one();
  if (free_.empty() && blocks_ >= kBlocks) room_.wait(lock, [this] { return !free_.empty(); });
  if (free_.empty()) {
    ++blocks_;
    filling_ = {};
    filling_.reserve(2 * kBlockPairs);
  } else {
    filling_ = std::move(free_.back());
    free_.pop_back();
  }
}

void AudioWriter::work() {
  markAsBatchWork();
  for (;;) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closing_ || !full_.empty(); });
    if (full_.empty()) return;
    std::vector<std::int16_t> block = std::move(full_.front());
    full_.pop_front();
    lock.unlock();
    if (!failed_.load(std::memory_order_relaxed) && !file_.write(block.data(), block.size() / 2)) failed_.store(true);
    block.clear();
    lock.lock();
    free_.push_back(std::move(block));
    room_.notify_one();
  }
}

bool AudioWriter::drain() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      if (!filling_.empty()) full_.push_back(std::move(filling_));
      filling_ = {};
      closing_ = true;
    }
    ready_.notify_one();
    thread_.join();
  }
  return !failed_.load();
}

bool AudioWriter::truncate(std::uint64_t pairs, std::string& error) {
  if (!drain()) {
    error = "cannot write the audio: disk full?";
    return false;
  }
  return file_.truncate(pairs, error);
}

bool AudioWriter::finish(std::string& error) {
  drain();
  // The file knows that a write failed and says so.
  return file_.finish(error);
}

}  // namespace capture
