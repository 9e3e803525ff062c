// Convex polygon filler: two edge walkers in 16.16 fixed point, one running down the
// left side and one down the right, with one block store per row between them.
#include "effects/feedback/polygon_fill.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "effects/common/float_convert.hpp"
#include "platform/processor_features.hpp"

DrawTarget drawTarget;

namespace {

// One side of the polygon while it is being filled.
struct EdgeWalker {
  int cursor = 0;          // vertex at which the current edge ends
  std::uint32_t x = 0;     // 16.16 position on the current row; sums wrap
  std::uint32_t step = 0;  // 16.16 change of x per row
  std::int32_t rows = 0;   // rows left on the current edge
};

// ceilToInt32 with its common case first: inside the 32-bit range a truncation and
// one comparison give the ceiling; everything else (NaN, saturation) takes the
// general conversion. NaN fails the range test.
inline __attribute__((always_inline)) std::int32_t ceiling(double value) {
  if (value > -2147483648.0 && value <= 2147483647.0) {
    const auto truncated = static_cast<std::int32_t>(value);
    return truncated + (static_cast<double>(truncated) < value ? 1 : 0);
  }
  return ceilToInt32(value);
}

inline std::int32_t firstRowAtOrBelow(const PolyVertex& vertex) { return ceiling(vertex.y); }

// The first row at or below each vertex, worked out once per polygon for polygons of
// up to kRememberedVertices vertices (the squares have 4) and on demand for larger ones.
constexpr int kRememberedVertices = 8;

struct VertexRows {
  const PolyVertex* const* vertices;
  bool remembered;
  std::int32_t rows[kRememberedVertices];

  VertexRows(const PolyVertex* const* vertices, int count)
      : vertices(vertices), remembered(count <= kRememberedVertices) {
    if (!remembered) return;
    for (int i = 0; i < count; ++i) rows[i] = firstRowAtOrBelow(*vertices[i]);
  }
  std::int32_t operator[](int i) const { return remembered ? rows[i] : firstRowAtOrBelow(*vertices[i]); }
};

// Moves the walker onto the next edge that spans at least one row, walking through the
// array in `direction` (+1 or -1) and skipping edges that start and end on the same row.
// Returns false on an edge that runs upward, which a convex polygon walked from its top
// never has: stopping there keeps every store between the vertices' rows and columns
// even for a polygon that is not convex.
// Inlined into its callers, so that the set-ups of a chain's edges overlap.
inline __attribute__((always_inline)) bool setUpEdge(EdgeWalker& edge, const PolyVertex* const* vertices,
                                                     const VertexRows& vertexRows, int count, int direction) {
  int fromIndex = 0;
  std::int32_t fromRow = 0;
  do {
    fromIndex = edge.cursor;
    edge.cursor += direction;
    if (edge.cursor == count) edge.cursor = 0;
    if (edge.cursor < 0) edge.cursor = count - 1;
    fromRow = vertexRows[fromIndex];
    edge.rows = vertexRows[edge.cursor] - fromRow;
  } while (edge.rows == 0);
  if (edge.rows < 0) return false;

  const PolyVertex* const from = vertices[fromIndex];
  const PolyVertex* const to = vertices[edge.cursor];
  const double slope = (static_cast<double>(to->x) - from->x) / (static_cast<double>(to->y) - from->y);
  edge.step = static_cast<std::uint32_t>(ceiling(slope * 65536.0));
  // Pre-step: the edge's x where it crosses the first whole row at or below its start.
  const double xOnFirstRow = (static_cast<double>(fromRow) - from->y) * slope + from->x;
  edge.x = static_cast<std::uint32_t>(ceiling(xOnFirstRow * 65536.0));
  return true;
}

// Sets the `count` (at least 1) pixels from `first` on to `colour`. The squares' rows
// are short and of every length, so a loop over single pixels, or one whose length
// varies from row to row, mostly pays for its mispredicted exit: up to 32 pixels are
// covered by a fixed pattern of 4-pixel stores that overlap inside the run instead.
inline __attribute__((always_inline)) void fillRun(std::uint32_t* first, std::uint32_t count,
                                                   std::uint32_t colour) {
#if VANTRELLE_SSE2_VECTORS()
  if (count < 4) {
    first[0] = colour;
    first[count >> 1] = colour;
    first[count - 1] = colour;
    return;
  }
  const __m128i four = _mm_set1_epi32(static_cast<int>(colour));
  auto store = [&](std::uint32_t* at) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), four); };
  std::uint32_t* const last = first + count - 4;
  if (count <= 8) {
    store(first);
    store(last);
  } else if (count <= 16) {
    store(first);
    store(first + 4);
    store(last - 4);
    store(last);
  } else if (count <= 32) {
    store(first);
    store(first + 4);
    store(first + 8);
    store(first + 12);
    store(last - 12);
    store(last - 8);
    store(last - 4);
    store(last);
  } else {
    for (std::uint32_t* at = first; at < last; at += 4) store(at);
    store(last);
  }
#else
  std::fill_n(first, count, colour);
#endif
}

// One edge of a walker's chain, set up and ready: its 16.16 x on its first row, its
// step per row and the rows it covers.
struct ReadyEdge {
  std::uint32_t x;
  std::uint32_t step;
  std::int32_t rows;
};

// Sets up, in walking order, the edges one walker will need: until they cover `rows`
// rows, or until the walk meets an upward edge, where the row loop would stop. Returns
// the rows the chain covers, `rows` at most; `chain` has room for one edge a vertex.
std::int32_t setUpChain(ReadyEdge* chain, int top, const PolyVertex* const* vertices, const VertexRows& vertexRows,
                        int count, int direction, std::int32_t rows) {
  EdgeWalker walker;
  walker.cursor = top;
  std::int32_t covered = 0;
  while (covered < rows) {
    if (!setUpEdge(walker, vertices, vertexRows, count, direction)) return covered;
    *chain++ = {walker.x, walker.step, walker.rows};
    covered += walker.rows;
  }
  return rows;
}

// Fills `rows` rows from `firstRow` between a left and a right chain of ready edges,
// each chain covering at least `rows` rows. The row loop changes edges without a branch.
inline __attribute__((always_inline)) void fillBetweenChains(const ReadyEdge* left, const ReadyEdge* right,
                                                             std::int32_t rows, std::int32_t firstRow,
                                                             std::uint32_t colour, std::uint32_t* pixels) {
  std::uint32_t leftX = left->x, leftStep = left->step;
  std::uint32_t rightX = right->x, rightStep = right->step;
  std::int32_t leftRows = left->rows, rightRows = right->rows;
  const std::ptrdiff_t pitch = drawTarget.pitch;
  auto* rowStart = reinterpret_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(firstRow) * pitch;
  for (;;) {
    const std::uint32_t firstColumn = (leftX + 0xFFFFu) >> 16;
    const std::uint32_t endColumn = (rightX + 0xFFFFu) >> 16;
    if (endColumn > firstColumn) {
      fillRun(reinterpret_cast<std::uint32_t*>(rowStart) + firstColumn, endColumn - firstColumn, colour);
    }
    if (--rows == 0) return;
    rowStart += pitch;
    leftX += leftStep;
    rightX += rightStep;
    // Moving on to a chain's next edge, which exists whenever another row follows.
    const bool nextLeft = --leftRows == 0;
    left += nextLeft ? 1 : 0;
    leftX = nextLeft ? left->x : leftX;
    leftStep = nextLeft ? left->step : leftStep;
    leftRows = nextLeft ? left->rows : leftRows;
    const bool nextRight = --rightRows == 0;
    right += nextRight ? 1 : 0;
    rightX = nextRight ? right->x : rightX;
    rightStep = nextRight ? right->step : rightStep;
    rightRows = nextRight ? right->rows : rightRows;
  }
}

// Polygons of up to kRememberedVertices vertices: all edges are set up before the
// first row, so their divisions overlap.
void fillSmallPolygon(const PolyVertex* const* vertices, int count, std::uint32_t colour, std::uint32_t* pixels,
                      int top, const VertexRows& vertexRows, std::int32_t firstRow, std::int32_t endRow) {
  // A walk visits each edge at most once before it meets an upward one (the rows round
  // the outline sum to zero), so one slot a vertex is enough.
  ReadyEdge leftChain[kRememberedVertices];
  ReadyEdge rightChain[kRememberedVertices];
  std::int32_t rows = endRow - firstRow;
  rows = setUpChain(leftChain, top, vertices, vertexRows, count, +1, rows);
  rows = setUpChain(rightChain, top, vertices, vertexRows, count, -1, rows);
  if (rows <= 0) return;
  fillBetweenChains(leftChain, rightChain, rows, firstRow, colour, pixels);
}

// The edge from `from` down to `to`, as setUpEdge sets it up; an edge within one row
// gets rows 0 and is never walked.
inline __attribute__((always_inline)) ReadyEdge setUpDownwardEdge(const PolyVertex& from, const PolyVertex& to,
                                                                  std::int32_t fromRow, std::int32_t toRow) {
  const double slope = (static_cast<double>(to.x) - from.x) / (static_cast<double>(to.y) - from.y);
  const double xOnFirstRow = (static_cast<double>(fromRow) - from.y) * slope + from.x;
  return {static_cast<std::uint32_t>(ceiling(xOnFirstRow * 65536.0)),
          static_cast<std::uint32_t>(ceiling(slope * 65536.0)), toRow - fromRow};
}

}  // namespace

void fillConvexPolygon(const PolyVertex* const* vertices, int count, std::uint32_t colour, std::uint32_t* pixels) {
  if (count < 3) return;

  // A vertex at an infinity or not a number has no row or column; its edges would run
  // off the canvas, so such a polygon is refused.
  int top = 0;
  int bottom = 0;
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(vertices[i]->x) || !std::isfinite(vertices[i]->y)) return;
    if (vertices[i]->y < vertices[top]->y) top = i;
    if (vertices[i]->y > vertices[bottom]->y) bottom = i;
  }
  const VertexRows vertexRows(vertices, count);
  std::int32_t row = vertexRows[top];
  const std::int32_t endRow = vertexRows[bottom];
  if (row == endRow) return;
  if (count <= kRememberedVertices) {
    fillSmallPolygon(vertices, count, colour, pixels, top, vertexRows, row, endRow);
    return;
  }

  EdgeWalker left;
  EdgeWalker right;
  left.cursor = top;
  right.cursor = top;
  if (!setUpEdge(left, vertices, vertexRows, count, +1)) return;
  if (!setUpEdge(right, vertices, vertexRows, count, -1)) return;

  const std::ptrdiff_t pitch = drawTarget.pitch;
  auto* rowStart = reinterpret_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(row) * pitch;
  for (;;) {
    // Ceilings of the two 16.16 positions.
    const std::uint32_t firstColumn = (left.x + 0xFFFFu) >> 16;
    const std::uint32_t endColumn = (right.x + 0xFFFFu) >> 16;
    if (endColumn > firstColumn) {
      fillRun(reinterpret_cast<std::uint32_t*>(rowStart) + firstColumn, endColumn - firstColumn, colour);
    }
    if (++row == endRow) return;
    rowStart += pitch;
    left.x += left.step;
    right.x += right.step;
    if (--left.rows == 0 && !setUpEdge(left, vertices, vertexRows, count, +1)) return;
    if (--right.rows == 0 && !setUpEdge(right, vertices, vertexRows, count, -1)) return;
  }
}

void fillQuadFromTop(const PolyVertex (&corners)[4], int top, std::uint32_t colour, std::uint32_t* pixels) {
  const PolyVertex& topCorner = corners[top & 3];
  const PolyVertex& leftCorner = corners[(top + 1) & 3];
  const PolyVertex& bottomCorner = corners[(top + 2) & 3];
  const PolyVertex& rightCorner = corners[(top + 3) & 3];
  const std::int32_t topRow = firstRowAtOrBelow(topCorner);
  const std::int32_t leftRow = firstRowAtOrBelow(leftCorner);
  const std::int32_t bottomRow = firstRowAtOrBelow(bottomCorner);
  const std::int32_t rightRow = firstRowAtOrBelow(rightCorner);
  const std::int32_t rows = bottomRow - topRow;
  if (rows <= 0) return;

  // Each side is two edges, the first of which may lie within one row; the general
  // walk skips such an edge, and so does starting the chain on its second edge.
  const ReadyEdge leftChain[2] = {setUpDownwardEdge(topCorner, leftCorner, topRow, leftRow),
                                  setUpDownwardEdge(leftCorner, bottomCorner, leftRow, bottomRow)};
  const ReadyEdge rightChain[2] = {setUpDownwardEdge(topCorner, rightCorner, topRow, rightRow),
                                   setUpDownwardEdge(rightCorner, bottomCorner, rightRow, bottomRow)};
  const ReadyEdge* const left = leftChain + (leftRow == topRow ? 1 : 0);
  const ReadyEdge* const right = rightChain + (rightRow == topRow ? 1 : 0);
  fillBetweenChains(left, right, rows, topRow, colour, pixels);
}
