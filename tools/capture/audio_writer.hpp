// The capture's sound, written to its WAV file on a thread of its own: the render
// thread only copies each slice into a block, and the blocks are written behind it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/capture/wav_file.hpp"

namespace capture {

class AudioWriter {
 public:
  // Stereo pairs in a block, and how many blocks there may be at once: a block is four
  // seconds of sound at 48 kHz, so that the thread wakes (and takes the processor from
  // the render thread, when they share one) only every few hundred frames.
  static constexpr std::size_t kBlockPairs = 4 * 48000;
  static constexpr std::size_t kBlocks = 4;

  AudioWriter() = default;
  ~AudioWriter();
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;

  // Creates the file and starts the writing thread.
  bool open(const std::string& path, int sampleRate, std::string& error);
  // Appends `count` stereo pairs, left first; waits only while every block is still
  // being written. False once writing has failed, which may show a block later than
  // the pairs that could not be written.
  bool write(const std::int16_t* interleaved, std::size_t count);
  // Writes everything appended so far and keeps only the first `pairs` stereo pairs.
  // Later pairs are written at once, without the thread.
  bool truncate(std::uint64_t pairs, std::string& error);
  // Writes everything appended so far, fills in the header and closes the file.
  bool finish(std::string& error);

 private:
  void queueFilling();
  // Writes out every block and stops the thread; false when a write failed.
  bool drain();
  void work();

  WavFile file_;  // the thread's alone while it runs
  std::thread thread_;
  std::vector<std::int16_t> filling_;  // the caller's side only
  std::mutex mutex_;
  std::condition_variable ready_;  // a full block, or closing
  std::condition_variable room_;   // a written block is free again
  std::deque<std::vector<std::int16_t>> full_;
  std::vector<std::vector<std::int16_t>> free_;
  std::size_t blocks_ = 0;  // made so far, the filling one included
  bool closing_ = false;
  std::atomic<bool> failed_{false};
};

}  // namespace capture
