// Finds how long the show runs, for the progress bar's time left: renders the module
// once more on a thread of its own, up to the command that ends the show (or the
// module's end), while the capture runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace capture {

class ShowLength {
 public:
  ShowLength() = default;
  ~ShowLength() { stop(); }
  ShowLength(const ShowLength&) = delete;
  ShowLength& operator=(const ShowLength&) = delete;

  // Renders the module and returns the samples from the start of the music to the end
  // of the show: to the command that carries endCode, else to the end of the song's
  // first play-through. 0 when the module cannot be played or `cancelled` is set.
  static std::uint64_t measure(const std::string& modulePath, std::uint32_t endCode,
                               const std::atomic<bool>* cancelled = nullptr);

  // The same on a thread of its own, while the capture runs.
  void start(const std::string& modulePath, std::uint32_t endCode);
  // A length already known, without a thread.
  void set(std::uint64_t samples) { samples_.store(samples); }
  void stop();
  // Samples from the start of the music to the end of the show; 0 while not known.
  std::uint64_t samples() const { return samples_.load(); }

 private:
  std::thread thread_;
  std::atomic<bool> cancelled_{false};
  std::atomic<std::uint64_t> samples_{0};
};

}  // namespace capture
