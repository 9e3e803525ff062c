// Helpers of the end-to-end tests: running a program in a directory, and reading back
// what a capture wrote (CSV tables, PNG frames, the WAV file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct RunResult {
  int exitCode = -1;  // -1 when the program did not exit normally
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs `command` (a shell command line) in `directory` with extra environment
// assignments ("NAME=value ...", may be empty).
RunResult run(const std::string& directory, const std::string& environment, const std::string& command);

// A CSV file without its header line, each line split at commas.
std::vector<std::vector<std::string>> readCsv(const std::string& path);

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, top row first
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
// Reads an 8-bit RGB PNG; an empty image when it cannot.
Image readPng(const std::string& path);

struct Wav {
  int sampleRate = 0;
  int channels = 0;
  int bits = 0;
  std::vector<std::int16_t> samples;  // interleaved
};
// Reads a canonical PCM WAV file; sampleRate 0 when it cannot.
Wav readWav(const std::string& path);

std::string readFile(const std::string& path);

// A fresh scratch directory for one test, removed by the caller.
std::string scratchDirectory(const std::string& tag);

}  // namespace e2e
