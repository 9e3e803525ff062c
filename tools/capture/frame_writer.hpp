// Writes captured frames as numbered PNG files, encoding on worker threads spread over
// the machine's cores while the presentation goes on rendering.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace capture {

class FrameWriter {
 public:
  FrameWriter() = default;
  ~FrameWriter() { finish(); }
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Starts `workers` threads writing into directory (at least one).
  void start(const std::string& directory, int width, int height, unsigned workers);
  // Queues a copy of the frame as frame-NNNNNN.png; waits while the queue is full.
  void add(std::uint64_t index, const std::uint32_t* pixels);
  // Waits for every queued frame to be written and stops the workers. True when all
  // were written; otherwise error() names the first failure.
  bool finish();

  const std::string& error() const { return error_; }
  // Seconds the caller spent waiting for room in the queue.
  double waitedSeconds() const { return waitedSeconds_; }

 private:
  struct Job {
    std::uint64_t index;
    std::vector<std::uint32_t> pixels;
  };
  void work();

  std::string directory_;
  int width_ = 0;
  int height_ = 0;
  std::size_t capacity_ = 0;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<Job> queue_;
  std::vector<std::vector<std::uint32_t>> spare_;
  bool closing_ = false;
  bool failed_ = false;
  std::string error_;
  double waitedSeconds_ = 0.0;
};

// The file name of frame `index` inside a capture directory.
std::string frameFileName(std::uint64_t index);

}  // namespace capture
