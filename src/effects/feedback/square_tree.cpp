// Square trees: node corners, the all-or-nothing bounds test, and the depth-first
// recursion over the two children of every node.
#include "effects/feedback/square_tree.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "effects/feedback/tree_levels.hpp"
#include "effects/feedback/tree_rows.hpp"

namespace {

constexpr float kSmallestSize = 3.0f;   // nodes below this are not built
constexpr float kLargestDrawn = 20.0f;  // nodes at or above this are built but not drawn
constexpr double kChildScale = 0.65;
constexpr double kChildTurn = 1.11;

bool insideCanvas(const PolyVertex& corner) {
  const double lastColumn = drawTarget.width - 1;
  const double lastRow = drawTarget.height - 1;
  // Written so that a NaN coordinate fails.
  return lastColumn >= corner.x && corner.x >= 0.0f && lastRow >= corner.y && corner.y >= 0.0f;
}

// The corners' offsets from the centre of a square of `size` turned by `angle`: the
// offsets are summed first, then the centre is added by the caller.
void cornerOffsets(float size, float angle, float (&offsetX)[4], float (&offsetY)[4]) {
  const float half = size * 0.5f;
  const float c = static_cast<float>(half * std::cos(static_cast<double>(angle)));
  const float s = static_cast<float>(half * std::sin(static_cast<double>(angle)));
  offsetX[0] = -c - s;
  offsetY[0] = s - c;
  offsetX[1] = s - c;
  offsetY[1] = s + c;
  offsetX[2] = c + s;
  offsetY[2] = c - s;
  offsetX[3] = c - s;
  offsetY[3] = -s - c;
}

// The bounds test and fill of Square::draw, on corners that need not belong to a Square.
void drawIfInside(const PolyVertex (&corners)[4], std::uint32_t colour, std::uint32_t* pixels) {
  for (const PolyVertex& corner : corners) {
    if (!insideCanvas(corner)) return;
  }
  const PolyVertex* const outline[4] = {&corners[0], &corners[1], &corners[2], &corners[3]};
  fillConvexPolygon(outline, 4, colour, pixels);
}

}  // namespace

void Square::rotate(float angle) {
  float offsetX[4];
  float offsetY[4];
  cornerOffsets(size, angle, offsetX, offsetY);
  for (int k = 0; k < 4; ++k) corners[k] = {centreX + offsetX[k], centreY + offsetY[k]};
}

void Square::draw(std::uint32_t* pixels) const { drawIfInside(corners, colour, pixels); }

namespace {

// Sizes shrink by 0.65 a level, so even the largest finite float falls below the
// smallest built size within 204 levels.
constexpr int kMostLevels = 256;

struct TreeLevels {
  TreeLevel levels[kMostLevels];
  int count = 0;
  // The root's size and angle the levels were worked out for, as bits.
  std::uint32_t sizeBits = 0;
  std::uint32_t angleBits = 0;
};

// A float's bits, so that a NaN or a signed zero compares as itself. (The web build's
// standard library has no std::bit_cast.)
std::uint32_t bitsOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

int leastOf(const float (&values)[4]) {
  int least = 0;
  for (int k = 1; k < 4; ++k) {
    if (values[k] < values[least]) least = k;
  }
  return least;
}

int greatestOf(const float (&values)[4]) {
  int greatest = 0;
  for (int k = 1; k < 4; ++k) {
    if (values[k] > values[greatest]) greatest = k;
  }
  return greatest;
}

void findExtremeCorners(TreeLevel& level) {
  level.top = leastOf(level.offsetY);
  level.bottom = greatestOf(level.offsetY);
  level.leftmost = leastOf(level.offsetX);
  level.rightmost = greatestOf(level.offsetX);
  bool finite = true;
  for (int k = 0; k < 4; ++k) finite = finite && std::isfinite(level.offsetX[k]) && std::isfinite(level.offsetY[k]);
  const int opposite = (level.top + 2) % 4;
  level.ordered = finite && level.offsetY[opposite] == level.offsetY[level.bottom];
  level.bottom = opposite;
}

void fillLevels(TreeLevels& table, float size, float angle) {
  table.sizeBits = bitsOf(size);
  table.angleBits = bitsOf(angle);
  table.count = 0;
  while (size >= kSmallestSize && table.count < kMostLevels) {
    TreeLevel& level = table.levels[table.count++];
    cornerOffsets(size, angle, level.offsetX, level.offsetY);
    level.drawn = size < kLargestDrawn;
    findExtremeCorners(level);
    size = static_cast<float>(size * kChildScale);
    angle = static_cast<float>(angle * kChildTurn);
  }
}

// Places one node's corners and draws it if its level is drawn.
inline __attribute__((always_inline)) void drawNode(const TreeLevel& level, float x, float y, std::uint32_t colour,
                                                    PolyVertex (&corners)[4]) {
  for (int k = 0; k < 4; ++k) corners[k] = {x + level.offsetX[k], y + level.offsetY[k]};
  if (!level.drawn) return;
  if (!level.ordered) {
    drawIfInside(corners, colour, drawTarget.pixels);
    return;
  }
  const double lastColumn = drawTarget.width - 1;
  const double lastRow = drawTarget.height - 1;
  // Written so that a NaN coordinate fails.
  if (corners[level.leftmost].x >= 0.0f && lastColumn >= corners[level.rightmost].x && corners[level.top].y >= 0.0f &&
      lastRow >= corners[level.bottom].y) {
    fillQuadFromTop(corners, level.top, colour, drawTarget.pixels);
  }
}

void drawSubtree(const TreeLevels& table, int depth, float x, float y, std::uint32_t colour, int corner) {
  PolyVertex corners[4];
  drawNode(table.levels[depth], x, y, colour, corners);
  if (depth + 1 == table.count) return;
  const std::uint32_t childColour = colour - kChildDarkening;
  const int nextCorner = (corner + 1) % 4;
  if (depth + 2 == table.count) {
    // The children are leaves: drawn here rather than through two more calls.
    const TreeLevel& leaves = table.levels[depth + 1];
    PolyVertex leafCorners[4];
    drawNode(leaves, corners[corner].x, corners[corner].y, childColour, leafCorners);
    drawNode(leaves, corners[nextCorner].x, corners[nextCorner].y, childColour, leafCorners);
    return;
  }
  drawSubtree(table, depth + 1, corners[corner].x, corners[corner].y, childColour, corner);
  drawSubtree(table, depth + 1, corners[nextCorner].x, corners[nextCorner].y, childColour, nextCorner);
}

#if VANTRELLE_WIDE_VECTORS()
// Whether every drawn level can be drawn by blocks, which fill ordered levels only.
bool drawnLevelsOrdered(const TreeLevels& table) {
  for (int depth = 0; depth < table.count; ++depth) {
    if (table.levels[depth].drawn && !table.levels[depth].ordered) return false;
  }
  return true;
}

// The node-by-node walk down to the subtrees that fit one block each.
void drawByBlocks(const TreeLevels& table, int depth, float x, float y, std::uint32_t colour, int corner) {
  if (table.count - depth <= tree_rows::kBlockLevels) {
    tree_rows::drawBlock(table.levels + depth, table.count - depth, x, y, colour, corner);
    return;
  }
  PolyVertex corners[4];
  drawNode(table.levels[depth], x, y, colour, corners);
  const std::uint32_t childColour = colour - kChildDarkening;
  const int nextCorner = (corner + 1) % 4;
  drawByBlocks(table, depth + 1, corners[corner].x, corners[corner].y, childColour, corner);
  drawByBlocks(table, depth + 1, corners[nextCorner].x, corners[nextCorner].y, childColour, nextCorner);
}
#endif

}  // namespace

void drawSquareTree(float x, float y, float size, float angle, std::uint32_t colour, int corner) {
  // An infinite size would never shrink below the smallest size and recurse forever.
  if (!(size >= kSmallestSize) || std::isinf(size)) return;
  if (corner < 0 || corner > 3) return;

  // The trees of a frame share the root's size and angle, so every level: the levels
  // of the last tree are used again while those stay the same. Like the block rows'
  // scratch and drawTarget itself, the table is shared: trees are drawn by one thread.
  static TreeLevels table;
  if (table.count == 0 || table.sizeBits != bitsOf(size) ||
      table.angleBits != bitsOf(angle)) {
    fillLevels(table, size, angle);
  }
#if VANTRELLE_WIDE_VECTORS()
  if (tree_rows::available() && drawnLevelsOrdered(table)) {
    drawByBlocks(table, 0, x, y, colour, corner);
    return;
  }
#endif
  drawSubtree(table, 0, x, y, colour, corner);
}
