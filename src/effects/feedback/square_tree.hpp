// Square trees: recursions of rotated squares, each node spawning two smaller, further
// turned and darker children on two neighbouring corners of itself.
#pragma once

#include <cstdint>

#include "effects/feedback/polygon_fill.hpp"

// One node of a tree.
struct Square {
  float size = 0.0f;     // side length in pixels
  float centreX = 0.0f;  // canvas pixels
  float centreY = 0.0f;  // canvas pixels, downward
  std::uint32_t colour = 0;
  // Valid after rotate. At angle 0: top left, bottom left, bottom right, top right,
  // which is counter-clockwise on screen for every angle, the order the filler needs.
  PolyVertex corners[4];

  Square(float centreX, float centreY, float size, std::uint32_t colour)
      : size(size), centreX(centreX), centreY(centreY), colour(colour) {}

  // Computes the four corners for the square turned by `angle` radians.
  void rotate(float angle);

  // Fills the square into `pixels` (laid out as drawTarget describes) if all four
  // corners lie inside drawTarget's width and height; otherwise draws nothing at all.
  // A corner that is not a number counts as outside.
  void draw(std::uint32_t* pixels) const;
};

// Draws the tree rooted at a square of `size` centred on (x, y), turned by `angle`.
// Sizes below 3 (and sizes that are not finite numbers) end the recursion; only nodes
// smaller than 20 are drawn, each node before its descendants. Every level multiplies
// the size by 0.65 and the angle by 1.11 and subtracts 0x102010 from the colour as one
// wrapping 32-bit word. The first child sits on corner `corner` (0 to 3) of its parent,
// the second on the next corner; a corner outside 0 to 3 draws nothing.
void drawSquareTree(float x, float y, float size, float angle, std::uint32_t colour, int corner);
