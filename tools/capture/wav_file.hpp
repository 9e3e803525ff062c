// A 16-bit stereo WAV file written as the samples arrive; the header's lengths are
// filled in when it is finished.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace capture {

class WavFile {
 public:
  WavFile() = default;
  ~WavFile();
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;

  bool open(const std::string& path, int sampleRate, std::string& error);
  // Appends `count` stereo pairs, left first.
  bool write(const std::int16_t* interleaved, std::size_t count);
  // Keeps only the first `pairs` stereo pairs written.
  bool truncate(std::uint64_t pairs, std::string& error);
  // Fills in the header and closes the file.
  bool finish(std::string& error);

  std::uint64_t pairsWritten() const { return pairs_; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  int sampleRate_ = 0;
  std::uint64_t pairs_ = 0;
  bool failed_ = false;
};

}  // namespace capture
