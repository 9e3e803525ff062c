// What every node of one level of a square tree shares, worked out once per tree: the
// corner offsets from the node's centre, whether the level is drawn, and which of its
// corners are the extreme ones.
#pragma once

#include <cstdint>

// Every node on one level of a tree has the same size and angle, so the same corner
// offsets from its centre: they are worked out once per level, as Square::rotate
// works them out for a single node, and each node only adds its centre.
// Float sums round monotonically, so on every node of a level the corners keep the
// order of the level's offsets: the corner with the least offset is the leftmost (or
// topmost) on every node, ties aside. The bounds test then needs only the four extreme
// corners, and the filler is told which corner is on top.
struct TreeLevel {
  float offsetX[4];
  float offsetY[4];
  bool drawn;
  // Set when every offset is finite and the corner opposite the top is the bottom.
  bool ordered;
  int top;
  int leftmost;
  int rightmost;
  int bottom;
};

// Subtracted from a node's colour, as one wrapping 32-bit word, for each of its children.
inline constexpr std::uint32_t kChildDarkening = 0x102010u;
