// Square trees drawn a block of levels at a time on processors with AVX2 or AVX-512:
// the nodes placed, tested and set up eight or sixteen at once, each square's rows
// turned into ready stores, and the stores made node by node in the tree's drawing
// order. The same pixels as drawing every node with fillQuadFromTop in that order.
#pragma once

#include <cstdint>

#include "effects/feedback/tree_levels.hpp"
#include "platform/processor_features.hpp"

namespace tree_rows {

// The levels one block holds: a subtree of at most this many levels is one block.
inline constexpr int kBlockLevels = 8;

// Whether blocks can be drawn into drawTarget now: the processor has AVX-512, or AVX2
// and the canvas is narrower than 32768 pixels; the canvas's sizes are exact as floats,
// and every row's byte offset fits 32 bits.
bool available();

#if VANTRELLE_WIDE_VECTORS()
// Draws the subtree of `count` (1 to kBlockLevels) levels whose root, on `levels[0]`,
// is centred on (x, y) with `colour` and grows its first child on corner `corner`
// (0 to 3); the nodes of level l have `colour` darkened l times. Only while available()
// holds, and only with every drawn level ordered. Each drawn node lying inside the
// canvas is filled as fillQuadFromTop(corners, level.top, colour, drawTarget.pixels)
// fills it, in the order of the recursion: a node before its children, the subtree of
// its first child before that of its second.
void drawBlock(const TreeLevel* levels, int count, float x, float y, std::uint32_t colour, int corner);
#endif

}  // namespace tree_rows
