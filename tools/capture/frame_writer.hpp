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
  // Gives a frame's pixels back to their owner once the frame is written (or skipped).
  using ReleasePixels = void (*)(void* token);

  FrameWriter() = default;
  ~FrameWriter() { finish(); }
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Starts `workers` threads writing into directory (at least one). Frames are handed
  // over `batch` at a time, so that waking a worker is paid once per batch.
  void start(const std::string& directory, int width, int height, unsigned workers, ReleasePixels release,
             unsigned batch = 8);
  // More to do with a frame's pixels on the worker that writes it, before they are
  // given back (also when writing has failed).
  struct Extra {
    void (*run)(void* context, const std::uint32_t* pixels);  // nothing when null
    void* context;
  };

  // Queues the frame as frame-NNNNNN.png. The pixels (0xXXRRGGBB; the top byte is not
  // used) must stay unchanged until `release(token)`; waits while the queue is full.
  void add(std::uint64_t index, const std::uint32_t* pixels, void* token, Extra extra = {});
  // Waits for every queued frame to be written and stops the workers. True when all
  // were written; otherwise error() names the first failure.
  bool finish();

  const std::string& error() const { return error_; }
  // The most frames that are queued or being written at once, the caller's unsent batch
  // included: how many pixel buffers the caller needs to keep the workers busy.
  std::size_t framesInFlight() const { return capacity_ + threads_.size() + batch_; }

 private:
  struct Job {
    std::uint64_t index;
    const std::uint32_t* pixels;
    void* token;
    Extra extra;
  };
  void handOver();
  void work();

  std::string directory_;
  int width_ = 0;
  int height_ = 0;
  ReleasePixels release_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t batch_ = 1;
  std::vector<Job> unsent_;  // the caller's side only
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<Job> queue_;
  unsigned idleWorkers_ = 0;
  bool producerWaiting_ = false;
  std::size_t resumeAt_ = 0;  // the queue length at which a waiting caller goes on
  bool closing_ = false;
  bool failed_ = false;
  std::string error_;
};

// The file name of frame `index` inside a capture directory.
std::string frameFileName(std::uint64_t index);

}  // namespace capture
