// vantrelle-mix-report: prints the figures by which the generated module's mix is
// judged (loudness, peak, stereo width per section, band balance, level of every
// part played alone), and on request writes the rendering as a WAV file so that other
// meters can check it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/datagen/mix_analysis.hpp"
#include "tools/datagen/song.hpp"

namespace {

// Renders a module in full, then once more for each part on its own, and prints level, width and
// band tables from the results. The full rendering feeds the headline figures, the optional WAV
// file, the section table and the band table. A bad command line exits with 2, and a failed read,
// render or write with 1. Tables appear as they are computed, so a failure while rendering a part
// leaves the earlier ones already printed.
constexpr int kRate = 48000;

// 32-bit float stereo WAV.
bool writeWav(const std::string& path, const mixcheck::Rendering& r) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const std::uint32_t frames = static_cast<std::uint32_t>(r.left.size());
  // Two 4-byte samples make 8 bytes a frame, so one second at 48000 Hz is 384000 bytes.
  const std::uint32_t dataBytes = frames * 8;
  // Shifting out the lowest byte first gives the little-endian order RIFF requires, whatever the
  // host's own order.
  auto u32 = [file](std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, file);
  };
  auto u16 = [file](unsigned v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, file);
  };
  std::fwrite("RIFF", 1, 4, file);
  // The RIFF size excludes its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8 for
  // the data header make 36.
  u32(36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, file);
  u32(16);
  u16(3);  // IEEE float
  u16(2);
  u32(static_cast<std::uint32_t>(r.rate));
  u32(static_cast<std::uint32_t>(r.rate) * 8);
  u16(8);
  u16(32);
  std::fwrite("data", 1, 4, file);
  u32(dataBytes);
  for (std::uint32_t i = 0; i < frames; ++i) {
    std::fwrite(&r.left[i], 4, 1, file);
    std::fwrite(&r.right[i], 4, 1, file);
  }
  // Closing flushes what is still buffered, so an error at that point also counts as a failed
  // write.
  return std::fclose(file) == 0;
}

// Half of full scale gives about -6.0; zero has no logarithm, so silence reads as -120.
double decibels(double fraction) { return fraction > 0 ? 20.0 * std::log10(fraction) : -120.0; }

}  // namespace

int main(int argc, char** argv) {
  std::string modulePath, wavPath;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--wav") == 0 && i + 1 < argc) {
      wavPath = argv[++i];
    } else if (modulePath.empty() && argv[i][0] != '-') {
      modulePath = argv[i];
    } else {
      // An unknown option, a second module path or a trailing --wav without a file name clears the
      // path, which leads to the usage message below.
      modulePath.clear();
      break;
    }
  }
  if (modulePath.empty()) {
    std::fprintf(stderr, "usage: %s MODULE.xm [--wav OUT.wav]\n", argc > 0 ? argv[0] : "vantrelle-mix-report");
    return 2;
  }
  std::ifstream in(modulePath, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that did not open has its fail flag set without end-of-file; an empty file passes and
  // is left to the renderer.
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "vantrelle-mix-report: cannot read %s\n", modulePath.c_str());
    return 1;
  }
  std::string error;
  mixcheck::Rendering whole;
  if (!mixcheck::render(bytes, kRate, {}, whole, error)) {
    std::fprintf(stderr, "vantrelle-mix-report: %s\n", error.c_str());
    return 1;
  }
  if (!wavPath.empty() && !writeWav(wavPath, whole)) {
    std::fprintf(stderr, "vantrelle-mix-report: cannot write %s\n", wavPath.c_str());
    return 1;
  }
  const long end = static_cast<long>(whole.left.size());
  std::printf("length %.2f s, integrated loudness %.1f LUFS, sample peak %.3f (%.1f dBFS)\n",
              static_cast<double>(end) / kRate, mixcheck::integratedLoudness(whole, 0, end),
              mixcheck::samplePeak(whole, 0, end), decibels(mixcheck::samplePeak(whole, 0, end)));

  std::printf("\n%-10s %6s %9s %10s\n", "section", "bars", "LUFS", "side/mid");
  for (const datagen::SongSection& s : datagen::songSections()) {
    const long a = mixcheck::frameOfRow(whole, static_cast<long>(s.firstBar) * datagen::kRowsPerBar);
    const long b = mixcheck::frameOfRow(whole, static_cast<long>(s.endBar) * datagen::kRowsPerBar);
    // The end bar is exclusive, so a section from 4 to 8 prints as 4-7.
    std::printf("%-10s %2d-%-3d %9.1f %7.1f dB\n", s.name, s.firstBar, s.endBar - 1, mixcheck::integratedLoudness(whole, a, b),
                mixcheck::sideToMid(whole, a, b));
  }

  // Eight edges bound seven bands; the last edge is half the sample rate.
  const std::vector<double> edges{20, 60, 150, 400, 1000, 2500, 6000, 24000};
  double peakHz = 0;
  const std::vector<double> shares = mixcheck::bandShares(whole, 0, end, edges, &peakHz);
  std::printf("\nband balance (share of the mid signal's energy), spectral peak at %.0f Hz\n", peakHz);
  for (std::size_t b = 0; b < shares.size(); ++b)
    std::printf("  %5.0f-%-5.0f Hz %5.1f %%\n", edges[b], edges[b + 1], 100.0 * shares[b]);

  std::printf("\n%-10s %12s %10s %9s\n", "part", "level dBFS", "peak dBFS", "side/mid");
  for (const datagen::SongPart& part : datagen::songParts()) {
    mixcheck::Rendering alone;
    if (!mixcheck::render(bytes, kRate, part.channels, alone, error)) {
      std::fprintf(stderr, "vantrelle-mix-report: %s\n", error.c_str());
      return 1;
    }
    // Each part is measured over its own rendering's length, not the full one's.
    const long n = static_cast<long>(alone.left.size());
    std::printf("%-10s %12.1f %10.1f %6.1f dB\n", part.name, mixcheck::activeLevel(alone, 0, n),
                decibels(mixcheck::samplePeak(alone, 0, n)), mixcheck::sideToMid(alone, 0, n));
  }
  return 0;
}
