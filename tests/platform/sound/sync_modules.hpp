// Small XM modules with synchronisation commands for the sound tests, made with the
// module writer and written to the test process's scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.hpp"
#include "xmwriter/xm_writer.hpp"

namespace sync_modules {

struct Mark {
  int pattern;
  int row;
  int channel;
  std::uint8_t value;
};

// Patterns of rowsPerPattern rows on two channels, played in the given order, with a
// looping tone on channel 0 at row 0 of pattern 0 and W commands at the marks.
inline xm::Module song(const std::vector<int>& orders, int patterns, int rowsPerPattern,
                       const std::vector<Mark>& marks, int speed = 6, int bpm = 125) {
  xm::Module m;
  m.name = "sync test";
  m.channels = 2;
  m.speed = speed;
  m.bpm = bpm;
  for (int p = 0; p < patterns; ++p) m.patterns.emplace_back(rowsPerPattern, 2);
  for (int o : orders) m.orders.push_back(static_cast<std::uint8_t>(o));
  xm::Instrument tone;
  xm::Sample s;
  for (int i = 0; i < 200; ++i)
    s.data16.push_back(static_cast<std::int16_t>(8000.0 * std::sin(i * 2.0 * 3.14159265358979 / 200.0)));
  s.loopMode = xm::LoopMode::Forward;
  s.loopLength = 200;
  tone.samples.push_back(s);
  m.instruments.push_back(tone);
  m.patterns[0].at(0, 0) = {xm::noteNumber("C-4"), 1, 0, 0, 0};
  for (const Mark& k : marks) {
    xm::Cell& c = m.patterns[static_cast<std::size_t>(k.pattern)].at(k.row, k.channel);
    c.effect = xm::kEffectSync;
    c.parameter = k.value;
  }
  return m;
}

// Written into the scratch directory, which goes when the test process ends.
inline std::string write(const xm::Module& m, const std::string& name) {
  const std::string path = test_files::scratchPath(name);
  std::string error;
  EXPECT_TRUE(xm::writeFile(m, path.c_str(), &error)) << error;
  return path;
}

}  // namespace sync_modules
