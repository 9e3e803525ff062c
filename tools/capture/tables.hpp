// The capture's two tables: timeline.csv, every synchronisation command the music
// reached, and frames.csv, every frame written with its time and scene code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/module_engine.hpp"

namespace capture {

struct FrameRecord {
  double seconds;
  std::uint32_t code;
};

// "seconds,order,row,code" and a line per command; seconds from the start of the music.
std::string timelineTable(const std::vector<SyncEvent>& events, int sampleRate);
// "frame,seconds,code" and a line per frame, numbered from 0; seconds from the start of
// the music, as in the timeline and as --start counts them.
std::string framesTable(const std::vector<FrameRecord>& records);

}  // namespace capture
