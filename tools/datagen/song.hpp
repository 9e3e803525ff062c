// The presentation's music module: its score and, on a channel of its own, the W
// commands whose values choose the scenes.
#pragma once

#include <string>
#include <vector>

#include "xmwriter/xm_writer.hpp"

namespace datagen {

inline constexpr int kRowsPerBar = 16;  // one pattern is one bar of sixteenth notes

// Composes the whole module: instruments, one pattern per bar, the order list.
xm::Module composeModule();

// A stretch of the song with one character, bars [firstBar, endBar).
struct SongSection {
  const char* name;
  int firstBar;
  int endBar;
};
std::vector<SongSection> songSections();

// A part of the arrangement and the channels that play it.
struct SongPart {
  const char* name;
  std::vector<int> channels;
};
std::vector<SongPart> songParts();

}  // namespace datagen
