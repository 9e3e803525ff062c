// Square trees: node corners, the all-or-nothing bounds test, and the depth-first
// recursion over the two children of every node.
#include "effects/feedback/square_tree.hpp"

#include <cmath>

namespace {

constexpr float kSmallestSize = 3.0f;   // nodes below this are not built
constexpr float kLargestDrawn = 20.0f;  // nodes at or above this are built but not drawn
constexpr double kChildScale = 0.65;
constexpr double kChildTurn = 1.11;
constexpr std::uint32_t kChildDarkening = 0x102010u;

bool insideCanvas(const PolyVertex& corner) {
  const double lastColumn = drawTarget.width - 1;
  const double lastRow = drawTarget.height - 1;
  // Written so that a NaN coordinate fails.
  return lastColumn >= corner.x && corner.x >= 0.0f && lastRow >= corner.y && corner.y >= 0.0f;
}

}  // namespace

void Square::rotate(float angle) {
  const float half = size * 0.5f;
  const float c = static_cast<float>(half * std::cos(static_cast<double>(angle)));
  const float s = static_cast<float>(half * std::sin(static_cast<double>(angle)));
  corners[0] = {centreX + (-c - s), centreY + (s - c)};
  corners[1] = {centreX + (s - c), centreY + (s + c)};
  corners[2] = {centreX + (c + s), centreY + (c - s)};
  corners[3] = {centreX + (c - s), centreY + (-s - c)};
}

void Square::draw(std::uint32_t* pixels) const {
  for (const PolyVertex& corner : corners) {
    if (!insideCanvas(corner)) return;
  }
  const PolyVertex* const outline[4] = {&corners[0], &corners[1], &corners[2], &corners[3]};
  fillConvexPolygon(outline, 4, colour, pixels);
}

void drawSquareTree(float x, float y, float size, float angle, std::uint32_t colour, int corner) {
  // An infinite size would never shrink below the smallest size and recurse forever.
  if (!(size >= kSmallestSize) || std::isinf(size)) return;
  if (corner < 0 || corner > 3) return;

  Square node(x, y, size, colour);
  node.rotate(angle);
  if (size < kLargestDrawn) node.draw(drawTarget.pixels);

  const float childSize = static_cast<float>(size * kChildScale);
  const float childAngle = static_cast<float>(angle * kChildTurn);
  const std::uint32_t childColour = colour - kChildDarkening;
  const PolyVertex& first = node.corners[corner];
  drawSquareTree(first.x, first.y, childSize, childAngle, childColour, corner);
  const int nextCorner = (corner + 1) % 4;
  const PolyVertex& second = node.corners[nextCorner];
  drawSquareTree(second.x, second.y, childSize, childAngle, childColour, nextCorner);
}
