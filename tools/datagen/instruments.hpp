// The music's instruments, synthesised from scratch: drums from shaped noise and
// swept sines, tonal voices by additive synthesis with loops of whole cycles.
#pragma once

#include <vector>

#include "xmwriter/xm_writer.hpp"

namespace datagen {

// Instrument numbers as the patterns use them (XM counts instruments from 1).
enum InstrumentId : int {
  kKick = 1,
  kSnare,
  kClap,
  kClosedHat,
  kOpenHat,
  kCrash,
  kBass,
  kPad,
  kArp,
  kLead,
  kStab,
  kRiser,
  kInstrumentCount = kRiser
};

// All instruments, index k holding instrument number k + 1.
std::vector<xm::Instrument> synthesiseInstruments();

}  // namespace datagen
