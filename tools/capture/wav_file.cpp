// RIFF/WAVE writing: a canonical 44-byte header, little-endian 16-bit PCM.
#include "tools/capture/wav_file.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace capture {
namespace {

// Streams 16-bit stereo samples to disk behind a provisional WAV header, then goes back to write
// the real lengths. Opening writes a header with a data length of 0, writing and truncating keep
// the count of stereo pairs, and finishing derives the lengths from that count. A failed write
// sets a flag that lasts until the next open and makes later writes and the finish fail too.
void put16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
  put16(at, value & 0xFFFFu);
  put16(at + 2, value >> 16);
}

void fillHeader(std::uint8_t (&header)[44], int sampleRate, std::uint32_t dataBytes) {
  std::memcpy(header, "RIFF", 4);
  // The RIFF length leaves out the first 8 bytes, so it is 44 - 8 = 36 more than the data: 100
  // pairs give 400 data bytes and 436 here.
  put32(header + 4, 36 + dataBytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  put32(header + 16, 16);
  put16(header + 20, 1);  // PCM
  put16(header + 22, 2);  // channels
  put32(header + 24, static_cast<std::uint32_t>(sampleRate));
  put32(header + 28, static_cast<std::uint32_t>(sampleRate) * 4);
  put16(header + 32, 4);   // bytes per sample pair
  put16(header + 34, 16);  // bits per sample
  std::memcpy(header + 36, "data", 4);
  put32(header + 40, dataBytes);
}

}  // namespace

WavFile::~WavFile() {
  if (file_ != nullptr) std::fclose(file_);
}

bool WavFile::open(const std::string& path, int sampleRate, std::string& error) {
  path_ = path;
  sampleRate_ = sampleRate;
  pairs_ = 0;
  failed_ = false;
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  std::uint8_t header[44];
  fillHeader(header, sampleRate, 0);
  if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) failed_ = true;
  return true;
}

bool WavFile::write(const std::int16_t* interleaved, std::size_t count) {
  if (file_ == nullptr || failed_) return false;
  std::uint8_t buffer[4096];
  std::size_t done = 0;
  while (done < count) {
    // The buffer holds 1024 pairs of 4 bytes, so 2500 pairs go out as 1024, 1024 and 452.
    const std::size_t chunk = std::min<std::size_t>(count - done, sizeof buffer / 4);
    for (std::size_t i = 0; i < 2 * chunk; ++i) {
      put16(buffer + 2 * i, static_cast<std::uint16_t>(interleaved[2 * done + i]));
    }
    if (std::fwrite(buffer, 4, chunk, file_) != chunk) {
      failed_ = true;
      return false;
    }
    done += chunk;
  }
  pairs_ += count;
  return true;
}

bool WavFile::truncate(std::uint64_t pairs, std::string& error) {
  if (file_ == nullptr || failed_ || pairs >= pairs_) return file_ != nullptr && !failed_;
  const auto bytes = static_cast<off_t>(44 + pairs * 4);
  // The flush must precede the cut, or samples still buffered would reach the file after it; the
  // seek makes the next write append at the new end.
  if (std::fflush(file_) != 0 || ftruncate(fileno(file_), bytes) != 0 || std::fseek(file_, 0, SEEK_END) != 0) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    failed_ = true;
    return false;
  }
  pairs_ = pairs;
  return true;
}

bool WavFile::finish(std::string& error) {
  if (file_ == nullptr) {
    error = "cannot write " + path_;
    return false;
  }
  const std::uint64_t bytes = pairs_ * 4;
  // The header adds 36 to this count in a 32-bit field, which a larger count would wrap.
  bool ok = !failed_ && bytes <= 0xFFFFFFFFu - 36;
  if (ok) {
    std::uint8_t header[44];
    fillHeader(header, sampleRate_, static_cast<std::uint32_t>(bytes));
    ok = std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(header, 1, sizeof header, file_) == sizeof header;
  }
  const int failure = errno;
  // Closing flushes what is buffered and can itself fail, so its result counts too.
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  if (!ok) error = "cannot write " + path_ + ": " + (failure != 0 ? std::strerror(failure) : "too long for a WAV file");
  return ok;
}

}  // namespace capture
