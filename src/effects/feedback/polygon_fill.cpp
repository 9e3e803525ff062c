// Convex polygon filler: two edge walkers in 16.16 fixed point, one running down the
// left side and one down the right, with one block store per row between them.
#include "effects/feedback/polygon_fill.hpp"

#include <algorithm>
#include <cstddef>

#include "effects/common/float_convert.hpp"

DrawTarget drawTarget;

namespace {

// One side of the polygon while it is being filled.
struct EdgeWalker {
  int cursor = 0;          // vertex at which the current edge ends
  std::uint32_t x = 0;     // 16.16 position on the current row; sums wrap
  std::uint32_t step = 0;  // 16.16 change of x per row
  std::int32_t rows = 0;   // rows left on the current edge
};

std::int32_t firstRowAtOrBelow(const PolyVertex& vertex) { return ceilToInt32(vertex.y); }

// Moves the walker onto the next edge that spans at least one row, walking through the
// array in `direction` (+1 or -1) and skipping edges that start and end on the same row.
// Returns false on an edge that runs upward, which a convex polygon walked from its top
// never has: stopping there keeps every store between the vertices' rows and columns
// even for a polygon that is not convex.
bool setUpEdge(EdgeWalker& edge, const PolyVertex* const* vertices, int count, int direction) {
  const PolyVertex* from = nullptr;
  const PolyVertex* to = nullptr;
  std::int32_t fromRow = 0;
  do {
    from = vertices[edge.cursor];
    edge.cursor += direction;
    if (edge.cursor == count) edge.cursor = 0;
    if (edge.cursor < 0) edge.cursor = count - 1;
    to = vertices[edge.cursor];
    fromRow = firstRowAtOrBelow(*from);
    edge.rows = firstRowAtOrBelow(*to) - fromRow;
  } while (edge.rows == 0);
  if (edge.rows < 0) return false;

  const double slope = (static_cast<double>(to->x) - from->x) / (static_cast<double>(to->y) - from->y);
  edge.step = static_cast<std::uint32_t>(ceilToInt32(slope * 65536.0));
  // Pre-step: the edge's x where it crosses the first whole row at or below its start.
  const double xOnFirstRow = (static_cast<double>(fromRow) - from->y) * slope + from->x;
  edge.x = static_cast<std::uint32_t>(ceilToInt32(xOnFirstRow * 65536.0));
  return true;
}

}  // namespace

void fillConvexPolygon(const PolyVertex* const* vertices, int count, std::uint32_t colour, std::uint32_t* pixels) {
  if (count < 3) return;

  int top = 0;
  int bottom = 0;
  for (int i = 1; i < count; ++i) {
    if (vertices[i]->y < vertices[top]->y) top = i;
    if (vertices[i]->y > vertices[bottom]->y) bottom = i;
  }
  std::int32_t row = firstRowAtOrBelow(*vertices[top]);
  const std::int32_t endRow = firstRowAtOrBelow(*vertices[bottom]);
  if (row == endRow) return;

  EdgeWalker left;
  EdgeWalker right;
  left.cursor = top;
  right.cursor = top;
  if (!setUpEdge(left, vertices, count, +1)) return;
  if (!setUpEdge(right, vertices, count, -1)) return;

  const std::ptrdiff_t pitch = drawTarget.pitch;
  auto* rowStart = reinterpret_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(row) * pitch;
  for (;;) {
    // Ceilings of the two 16.16 positions.
    const std::uint32_t firstColumn = (left.x + 0xFFFFu) >> 16;
    const std::uint32_t endColumn = (right.x + 0xFFFFu) >> 16;
    if (endColumn > firstColumn) {
      std::fill_n(reinterpret_cast<std::uint32_t*>(rowStart) + firstColumn, endColumn - firstColumn, colour);
    }
    if (++row == endRow) return;
    rowStart += pitch;
    left.x += left.step;
    right.x += right.step;
    if (--left.rows == 0 && !setUpEdge(left, vertices, count, +1)) return;
    if (--right.rows == 0 && !setUpEdge(right, vertices, count, -1)) return;
  }
}
