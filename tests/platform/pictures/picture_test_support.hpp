// Helpers of the picture tests: files in the test's temporary directory and pixel reads
// that step rows by the surface's signed pitch.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/surface.hpp"
#include "tests/support/scratch_directory.hpp"
#include "tga/tga_writer.hpp"

// In the scratch directory, which goes when the test process ends.
inline std::string temporaryPicturePath(const std::string& name) { return test_files::scratchPath(name); }

inline std::string writeTemporaryPicture(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = temporaryPicturePath(name);
  EXPECT_TRUE(tga::writeFile(path, bytes)) << path;
  return path;
}

// The ARGB8888 pixel at (x, y) of a converted surface, y = 0 being the top row.
inline std::uint32_t pixelAt(Surface& surface, int x, int y) {
  const auto* top = static_cast<const std::uint8_t*>(surface.lock());
  std::uint32_t value = 0;
  std::memcpy(&value, top + static_cast<std::ptrdiff_t>(y) * surface.pitch() + 4 * x, sizeof value);
  return value;
}

// Every pixel of a converted surface, top row first.
inline std::vector<std::uint32_t> allPixels(Surface& surface) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < surface.height(); ++y) {
    for (int x = 0; x < surface.width(); ++x) pixels.push_back(pixelAt(surface, x, y));
  }
  return pixels;
}
