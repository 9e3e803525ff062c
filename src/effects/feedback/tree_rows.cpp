// Square trees by blocks of levels: each level's nodes in vectors of sixteen (eight with
// AVX2 alone), each square's rows as ready stores, and one pass in drawing order.
//
// The squares' set-up is fillQuadFromTop's, lane by lane: the same double operations in
// the same order (no fused multiply-adds), ceilings taken exactly, and x on row r of an
// edge formed by adding the step r times in wrapping 32-bit arithmetic. A node whose
// rows cannot be copied exactly is filled by fillQuadFromTop in its place.
#include "effects/feedback/tree_rows.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>

#include "effects/feedback/polygon_fill.hpp"

namespace tree_rows {
namespace {

#if VANTRELLE_WIDE_VECTORS()

constexpr int kLanes = 16;

// Level l of a block holds 2^l nodes. Node i's first child is node i of the next level
// and its second child node i + 2^l, so that the children come out of a vector of
// nodes as two runs of lanes.
constexpr int kMostNodes = 1 << (kBlockLevels - 1);

// Room on every level for a whole vector of nodes.
constexpr int laneStride(int level) { return (1 << level) > kLanes ? (1 << level) : kLanes; }

// A drawn square is smaller than 20 pixels, so its rows (at most 20 √2 + 1) and the
// pixels on each row fit 32; a level whose squares span more rows is filled node by
// node, and so is a node with a row of more than 32 pixels.
constexpr int kMostRows = 32;
constexpr std::int32_t kWidestRow = 32;

// What happens to a node when the block is drawn.
enum NodeKind : std::uint8_t {
  kNothing = 0,  // outside the canvas, or on a level that is not drawn
  kRows = 1,     // its queued rows are stored
  kQuad = 2,     // filled by fillQuadFromTop
};

struct LevelNodes {
  alignas(64) float x[kMostNodes];  // centres
  alignas(64) float y[kMostNodes];
  alignas(64) std::int32_t corner[kMostNodes];  // where the node's first child grows
  alignas(64) std::uint8_t kind[kMostNodes];
};

LevelNodes nodes[kBlockLevels];

// The stores of each level, row by row: entry r * laneStride(l) + i of level l is row r
// of node i. One store of 16 pixels from `offset` (bytes from the canvas's first pixel)
// with the row's first pixels set in `mask`, and on levels with rows of more than 16
// pixels a second one 16 pixels on with the rest set in `tailMask`. A row with nothing
// to fill has masks 0 and offset 0.
constexpr int entryBase(int level) {
  int base = 0;
  for (int l = 0; l < level; ++l) base += laneStride(l) * kMostRows;
  return base;
}
constexpr int kEntries = entryBase(kBlockLevels);

struct RowEntries {
  alignas(64) std::int32_t offset[kEntries];
  alignas(64) std::uint16_t mask[kEntries];
  alignas(64) std::uint16_t tailMask[kEntries];
};

RowEntries entries;

// The nodes of a block of each depth in the recursion's drawing order.
struct Preorder {
  std::uint8_t level[(1 << kBlockLevels) - 1] = {};
  std::uint8_t index[(1 << kBlockLevels) - 1] = {};
  int count = 0;
};

constexpr void visit(Preorder& order, int levels, int level, int index) {
  order.level[order.count] = static_cast<std::uint8_t>(level);
  order.index[order.count] = static_cast<std::uint8_t>(index);
  ++order.count;
  if (level + 1 == levels) return;
  visit(order, levels, level + 1, index);
  visit(order, levels, level + 1, index + (1 << level));
}

constexpr std::array<Preorder, kBlockLevels + 1> makePreorders() {
  std::array<Preorder, kBlockLevels + 1> orders{};
  for (int levels = 1; levels <= kBlockLevels; ++levels) visit(orders[static_cast<std::size_t>(levels)], levels, 0, 0);
  return orders;
}

constexpr std::array<Preorder, kBlockLevels + 1> kPreorders = makePreorders();

// How one level's rows are stored: the narrowest stores that hold its longest row.
enum class Stores {
  kNone,
  kEight,            // 8 pixels
  kSixteen,          // 16 pixels
  kSixteenAndEight,  // 16 pixels and 8 more
  kTwice,            // 16 pixels and 16 more
  kRuns,             // the row's length instead of a mask, stored by overlapping stores
};

struct LevelPlan {
  bool drawn = false;
  int rows = 0;  // entries per node
  Stores stores = Stores::kNone;
  std::uint32_t colour = 0;
  int base = 0;    // the level's first entry
  int stride = 0;  // entries from one row to the next
};

// Lanes [0, count) of a vector, count at least 1.
inline __mmask16 firstLanes(int count) {
  return count >= kLanes ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << count) - 1u);
}

VANTRELLE_AVX512 void placeChildren(const TreeLevel& level, int depth) {
  const int count = 1 << depth;
  const LevelNodes& parents = nodes[depth];
  LevelNodes& children = nodes[depth + 1];
  // Lane k of each holds offset k % 4; a node's corner index picks its own.
  const __m512 offsetX = _mm512_broadcast_f32x4(_mm_loadu_ps(level.offsetX));
  const __m512 offsetY = _mm512_broadcast_f32x4(_mm_loadu_ps(level.offsetY));
  const __m512i three = _mm512_set1_epi32(3);
  for (int first = 0; first < count; first += kLanes) {
    const __mmask16 lanes = firstLanes(count - first);
    const __m512 x = _mm512_maskz_loadu_ps(lanes, parents.x + first);
    const __m512 y = _mm512_maskz_loadu_ps(lanes, parents.y + first);
    const __m512i corner = _mm512_maskz_loadu_epi32(lanes, parents.corner + first);
    const __m512i next = _mm512_and_si512(_mm512_add_epi32(corner, _mm512_set1_epi32(1)), three);
    _mm512_mask_storeu_ps(children.x + first, lanes, _mm512_add_ps(x, _mm512_permutexvar_ps(corner, offsetX)));
    _mm512_mask_storeu_ps(children.y + first, lanes, _mm512_add_ps(y, _mm512_permutexvar_ps(corner, offsetY)));
    _mm512_mask_storeu_epi32(children.corner + first, lanes, corner);
    _mm512_mask_storeu_ps(children.x + first + count, lanes, _mm512_add_ps(x, _mm512_permutexvar_ps(next, offsetX)));
    _mm512_mask_storeu_ps(children.y + first + count, lanes, _mm512_add_ps(y, _mm512_permutexvar_ps(next, offsetY)));
    _mm512_mask_storeu_epi32(children.corner + first + count, lanes, next);
  }
}

// Values a ceiling takes the quick path for in fillQuadFromTop; outside them (NaN
// included) it saturates, which the rows do not copy.
VANTRELLE_AVX512 inline __mmask8 withinInt32(__m512d value) {
  return _mm512_cmp_pd_mask(value, _mm512_set1_pd(-2147483648.0), _CMP_GT_OQ) &
         _mm512_cmp_pd_mask(value, _mm512_set1_pd(2147483647.0), _CMP_LE_OQ);
}

VANTRELLE_AVX512 inline __m512d ceiling(__m512d value) {
  return _mm512_roundscale_pd(value, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
}

// The four edges of eight squares, in the order: top to left corner, left to bottom,
// top to right, right to bottom; x on the edge's first row and its step per row, 16.16.
// Then the square's first row, its row count, and the rows each side spends on its
// upper edge.
struct EdgesOfEight {
  __m256i x[4];
  __m256i step[4];
  __m256i topRow;
  __m256i rows;
  __m256i leftTurn;
  __m256i rightTurn;
  __mmask8 exact;  // bit q: square q's set-up is fillQuadFromTop's and its rows fit
};

// One edge of each of eight squares, as fillQuadFromTop sets it up. Returns the rows
// the edge covers; when Checked, clears the bits of `exact` for squares whose edge
// cannot be copied. On a canvas narrower than 32768 pixels every square inside it can:
// an edge's x on its first row lies between its ends' x, and an edge over two rows or
// more is less than the canvas's width from side to side, so x and step stay within
// the 32-bit range in 16.16.
template <bool Checked>
VANTRELLE_AVX512 inline __m256i setUpEdge(EdgesOfEight& edges, int edge, __m512d fromX, __m512d fromY, __m512d toX,
                                          __m512d toY, __mmask8& exact) {
  const __m512d fromRow = ceiling(fromY);
  const __m512d toRow = ceiling(toY);
  const __m512d slope = _mm512_div_pd(_mm512_sub_pd(toX, fromX), _mm512_sub_pd(toY, fromY));
  const __m512d xOnFirstRow = _mm512_add_pd(_mm512_mul_pd(_mm512_sub_pd(fromRow, fromY), slope), fromX);
  const __m512d x = _mm512_mul_pd(xOnFirstRow, _mm512_set1_pd(65536.0));
  const __m512d step = _mm512_mul_pd(slope, _mm512_set1_pd(65536.0));
  const __m256i edgeRows = _mm512_cvttpd_epi32(_mm512_sub_pd(toRow, fromRow));
  if (Checked) {
    // An edge's start is used when it covers a row, its step when it covers two.
    const __mmask8 coversOne = _mm256_cmpgt_epi32_mask(edgeRows, _mm256_setzero_si256());
    const __mmask8 coversTwo = _mm256_cmpgt_epi32_mask(edgeRows, _mm256_set1_epi32(1));
    exact &= static_cast<__mmask8>(~(coversOne & ~withinInt32(x)) & ~(coversTwo & ~withinInt32(step)));
  }
  edges.x[edge] = _mm512_cvttpd_epi32(ceiling(x));
  edges.step[edge] = _mm512_cvttpd_epi32(ceiling(step));
  return edgeRows;
}

// The squares of nodes [first, first + 8) of a level, which lie inside the canvas
// where they are used: their corners' rows are within the 32-bit range.
template <bool Checked>
VANTRELLE_AVX512 EdgesOfEight setUpEight(const TreeLevel& level, const LevelNodes& levelNodes, int first,
                                         int mostRows) {
  const __m256 x = _mm256_loadu_ps(levelNodes.x + first);
  const __m256 y = _mm256_loadu_ps(levelNodes.y + first);
  __m512d cornerX[4];
  __m512d cornerY[4];
  for (int k = 0; k < 4; ++k) {
    // Corner k after the top one, in the single precision the nodes' corners have.
    const int corner = (level.top + k) & 3;
    cornerX[k] = _mm512_cvtps_pd(_mm256_add_ps(x, _mm256_set1_ps(level.offsetX[corner])));
    cornerY[k] = _mm512_cvtps_pd(_mm256_add_ps(y, _mm256_set1_ps(level.offsetY[corner])));
  }
  EdgesOfEight edges;
  __mmask8 exact = 0xFF;
  const __m256i leftTurn = setUpEdge<Checked>(edges, 0, cornerX[0], cornerY[0], cornerX[1], cornerY[1], exact);
  setUpEdge<Checked>(edges, 1, cornerX[1], cornerY[1], cornerX[2], cornerY[2], exact);
  const __m256i rightTurn = setUpEdge<Checked>(edges, 2, cornerX[0], cornerY[0], cornerX[3], cornerY[3], exact);
  setUpEdge<Checked>(edges, 3, cornerX[3], cornerY[3], cornerX[2], cornerY[2], exact);
  const __m256i topRow = _mm512_cvttpd_epi32(ceiling(cornerY[0]));
  const __m256i rows = _mm256_sub_epi32(_mm512_cvttpd_epi32(ceiling(cornerY[2])), topRow);
  // The upper edges of a rectangle end at or above its bottom row, and the rows follow
  // the lower edge after them.
  const __m256i zero = _mm256_setzero_si256();
  const __mmask8 fits = _mm256_cmpge_epi32_mask(leftTurn, zero) & _mm256_cmple_epi32_mask(leftTurn, rows) &
                        _mm256_cmpge_epi32_mask(rightTurn, zero) & _mm256_cmple_epi32_mask(rightTurn, rows) &
                        _mm256_cmpge_epi32_mask(topRow, zero) &
                        _mm256_cmple_epi32_mask(_mm256_add_epi32(topRow, rows), _mm256_set1_epi32(drawTarget.height)) &
                        _mm256_cmple_epi32_mask(rows, _mm256_set1_epi32(mostRows));
  edges.exact = exact & fits;
  edges.topRow = topRow;
  edges.rows = rows;
  edges.leftTurn = leftTurn;
  edges.rightTurn = rightTurn;
  return edges;
}

VANTRELLE_AVX512 inline __m512i joined(__m256i low, __m256i high) {
  return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

// The edges of sixteen squares, as EdgesOfEight.
struct EdgesOfSixteen {
  __m512i x[4];
  __m512i step[4];
  __m512i topRow;
  __m512i rows;
  __m512i leftTurn;
  __m512i rightTurn;
  __mmask16 exact;
};

VANTRELLE_AVX512 inline EdgesOfSixteen joined(const EdgesOfEight& low, const EdgesOfEight& high) {
  EdgesOfSixteen edges;
  for (int e = 0; e < 4; ++e) {
    edges.x[e] = joined(low.x[e], high.x[e]);
    edges.step[e] = joined(low.step[e], high.step[e]);
  }
  edges.topRow = joined(low.topRow, high.topRow);
  edges.rows = joined(low.rows, high.rows);
  edges.leftTurn = joined(low.leftTurn, high.leftTurn);
  edges.rightTurn = joined(low.rightTurn, high.rightTurn);
  edges.exact = static_cast<__mmask16>(low.exact | (static_cast<unsigned>(high.exact) << 8));
  return edges;
}

// Nodes [first, first + 16) of a level's `count`, the second eight set up only if there.
template <bool Checked>
VANTRELLE_AVX512 EdgesOfSixteen setUpSixteen(const TreeLevel& level, const LevelNodes& levelNodes, int first, int count,
                                             int mostRows) {
  const EdgesOfEight low = setUpEight<Checked>(level, levelNodes, first, mostRows);
  if (count - first <= 8) return joined(low, low);
  return joined(low, setUpEight<Checked>(level, levelNodes, first + 8, mostRows));
}

// Writes the entries of rows [0, rows) of the `queued` squares among sixteen, from
// entry `at` of the level on, `stride` entries a row, with tail masks when Long.
// Returns the length of each square's longest row.
template <bool Long>
VANTRELLE_AVX512 __m512i queueRows(const EdgesOfSixteen& edges, __mmask16 queued, int rows, int at, int stride) {
  // Each side is its upper edge down to its turn and its lower edge after it: x on row
  // r of the lower edge is its start + (r - turn) steps.
  __m512i leftUpper = edges.x[0];
  const __m512i leftUpperStep = edges.step[0];
  __m512i leftLower = _mm512_sub_epi32(edges.x[1], _mm512_mullo_epi32(edges.leftTurn, edges.step[1]));
  const __m512i leftLowerStep = edges.step[1];
  __m512i rightUpper = edges.x[2];
  const __m512i rightUpperStep = edges.step[2];
  __m512i rightLower = _mm512_sub_epi32(edges.x[3], _mm512_mullo_epi32(edges.rightTurn, edges.step[3]));
  const __m512i rightLowerStep = edges.step[3];
  const __m512i pitch = _mm512_set1_epi32(drawTarget.pitch);
  __m512i rowOffset = _mm512_mullo_epi32(edges.topRow, pitch);
  const __m512i roundUp = _mm512_set1_epi32(0xFFFF);
  const __m512i sixteen = _mm512_set1_epi32(kLanes);
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i zero = _mm512_setzero_si512();
  __m512i widest = zero;
  __m512i row = zero;
  for (int r = 0; r < rows; ++r) {
    const __m512i leftX = _mm512_mask_blend_epi32(_mm512_cmpgt_epi32_mask(edges.leftTurn, row), leftLower, leftUpper);
    const __m512i rightX =
        _mm512_mask_blend_epi32(_mm512_cmpgt_epi32_mask(edges.rightTurn, row), rightLower, rightUpper);
    const __m512i firstColumn = _mm512_srli_epi32(_mm512_add_epi32(leftX, roundUp), 16);
    const __m512i endColumn = _mm512_srli_epi32(_mm512_add_epi32(rightX, roundUp), 16);
    const __mmask16 inSquare = _mm512_mask_cmpgt_epi32_mask(queued, edges.rows, row);
    const __mmask16 filled = _mm512_mask_cmpgt_epu32_mask(inSquare, endColumn, firstColumn);
    const __m512i length = _mm512_maskz_sub_epi32(filled, endColumn, firstColumn);
    widest = _mm512_max_epi32(widest, length);
    const int entry = at + r * stride;
    _mm512_store_si512(entries.offset + entry,
                       _mm512_maskz_add_epi32(filled, rowOffset, _mm512_slli_epi32(firstColumn, 2)));
    // Lengths beyond what the level's stores hold are caught by the caller, so the
    // masks need no upper bound.
    if (Long) {
      const __m512i mask = _mm512_sub_epi32(_mm512_sllv_epi32(one, _mm512_min_epi32(length, sixteen)), one);
      const __m512i tail =
          _mm512_sub_epi32(_mm512_sllv_epi32(one, _mm512_max_epi32(_mm512_sub_epi32(length, sixteen), zero)), one);
      _mm256_store_si256(reinterpret_cast<__m256i*>(entries.mask + entry), _mm512_cvtepi32_epi16(mask));
      _mm256_store_si256(reinterpret_cast<__m256i*>(entries.tailMask + entry), _mm512_cvtepi32_epi16(tail));
    } else {
      const __m512i mask = _mm512_sub_epi32(_mm512_sllv_epi32(one, length), one);
      _mm256_store_si256(reinterpret_cast<__m256i*>(entries.mask + entry), _mm512_cvtepi32_epi16(mask));
    }
    leftUpper = _mm512_add_epi32(leftUpper, leftUpperStep);
    leftLower = _mm512_add_epi32(leftLower, leftLowerStep);
    rightUpper = _mm512_add_epi32(rightUpper, rightUpperStep);
    rightLower = _mm512_add_epi32(rightLower, rightLowerStep);
    rowOffset = _mm512_add_epi32(rowOffset, pitch);
    row = _mm512_add_epi32(row, one);
  }
  return widest;
}

// Decides what happens to each node of a level and queues the rows of those whose
// rows can be copied.
VANTRELLE_AVX512 LevelPlan planLevel(const TreeLevel& level, int depth, std::uint32_t colour) {
  LevelPlan plan;
  plan.drawn = level.drawn;
  plan.colour = colour;
  if (!level.drawn) return plan;
  const int count = 1 << depth;
  const int stride = laneStride(depth);
  LevelNodes& levelNodes = nodes[depth];

  // The bounds test on the extreme corners, as the node-by-node walk makes it; the
  // canvas's last column and row are exact as floats. Then the rows of the squares inside.
  const __m512 lastColumn = _mm512_set1_ps(static_cast<float>(drawTarget.width - 1));
  const __m512 lastRow = _mm512_set1_ps(static_cast<float>(drawTarget.height - 1));
  const __m512 zero = _mm512_setzero_ps();
  __mmask16 inside[kMostNodes / kLanes + 1];
  __m512i rowsInside = _mm512_setzero_si512();
  for (int first = 0; first < count; first += kLanes) {
    const __m512 x = _mm512_loadu_ps(levelNodes.x + first);
    const __m512 y = _mm512_loadu_ps(levelNodes.y + first);
    const __m512 left = _mm512_add_ps(x, _mm512_set1_ps(level.offsetX[level.leftmost]));
    const __m512 right = _mm512_add_ps(x, _mm512_set1_ps(level.offsetX[level.rightmost]));
    const __m512 top = _mm512_add_ps(y, _mm512_set1_ps(level.offsetY[level.top]));
    const __m512 bottom = _mm512_add_ps(y, _mm512_set1_ps(level.offsetY[level.bottom]));
    // Written so that a NaN coordinate fails.
    const __mmask16 within = firstLanes(count - first) & _mm512_cmp_ps_mask(left, zero, _CMP_GE_OQ) &
                             _mm512_cmp_ps_mask(lastColumn, right, _CMP_GE_OQ) &
                             _mm512_cmp_ps_mask(top, zero, _CMP_GE_OQ) &
                             _mm512_cmp_ps_mask(lastRow, bottom, _CMP_GE_OQ);
    inside[first / kLanes] = within;
    const __m512i rows =
        _mm512_sub_epi32(_mm512_cvttps_epi32(_mm512_roundscale_ps(bottom, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC)),
                         _mm512_cvttps_epi32(_mm512_roundscale_ps(top, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC)));
    rowsInside = _mm512_mask_max_epi32(rowsInside, within, rowsInside, rows);
    _mm_store_si128(reinterpret_cast<__m128i*>(levelNodes.kind + first),
                    _mm_maskz_mov_epi8(within, _mm_set1_epi8(static_cast<char>(kQuad))));
  }
  const int mostRows = _mm512_reduce_max_epi32(rowsInside);
  if (mostRows == 0 || mostRows > kMostRows) return plan;

  // A level whose squares are narrow enough stores one 16-pixel run a row; a node
  // with a longer row than its level's stores hold is filled by fillQuadFromTop.
  const bool longRows = level.offsetX[level.rightmost] - level.offsetX[level.leftmost] + 2.0f > kLanes;
  const __m512i mostPixels = _mm512_set1_epi32(longRows ? kWidestRow : kLanes);
  __m512i widest = _mm512_setzero_si512();
  const bool checked = drawTarget.width > 32767;
  plan.base = entryBase(depth);
  plan.stride = stride;
  for (int first = 0; first < count; first += kLanes) {
    const __mmask16 within = inside[first / kLanes];
    if (within == 0) continue;
    const EdgesOfSixteen edges = checked ? setUpSixteen<true>(level, levelNodes, first, count, mostRows)
                                         : setUpSixteen<false>(level, levelNodes, first, count, mostRows);
    const __mmask16 queued = within & edges.exact;
    const __m512i longest = longRows ? queueRows<true>(edges, queued, mostRows, plan.base + first, stride)
                                     : queueRows<false>(edges, queued, mostRows, plan.base + first, stride);
    const __mmask16 rows = _mm512_mask_cmple_epi32_mask(queued, longest, mostPixels);
    widest = _mm512_mask_max_epi32(widest, rows, widest, longest);
    _mm_store_si128(reinterpret_cast<__m128i*>(levelNodes.kind + first),
                    _mm_mask_mov_epi8(_mm_maskz_mov_epi8(within, _mm_set1_epi8(static_cast<char>(kQuad))), rows,
                                      _mm_set1_epi8(static_cast<char>(kRows))));
  }
  const int longest = _mm512_reduce_max_epi32(widest);
  plan.rows = mostRows;
  plan.stores = longest <= 8            ? Stores::kEight
                : longest <= kLanes     ? Stores::kSixteen
                : longest <= kLanes + 8 ? Stores::kSixteenAndEight
                                        : Stores::kTwice;
  return plan;
}

// Stores `rows` rows of one node from entry `at` on, `stride` entries apart, with
// stores of 8 or 16 pixels, and when Tail a second of 8 or 16 pixels after the first 16.
// Byte offsets within the canvas are formed as addresses without pointer arithmetic: a
// row with nothing to fill starts at the canvas's first pixel and touches nothing.
template <bool Wide, bool Tail, bool WideTail>
VANTRELLE_AVX512 inline void storeRows(std::uintptr_t canvas, int at, int rows, int stride, std::uint32_t colour) {
  const __m512i sixteen = _mm512_set1_epi32(static_cast<int>(colour));
  const __m256i eight = _mm256_set1_epi32(static_cast<int>(colour));
  for (int r = 0; r < rows; ++r, at += stride) {
    const std::uintptr_t start = canvas + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(entries.offset[at]));
    if (Wide) {
      _mm512_mask_storeu_epi32(reinterpret_cast<void*>(start), entries.mask[at], sixteen);
    } else {
      _mm256_mask_storeu_epi32(reinterpret_cast<void*>(start), static_cast<__mmask8>(entries.mask[at]), eight);
    }
    if (Tail) {
      void* const tail = reinterpret_cast<void*>(start + 4 * kLanes);
      if (WideTail) {
        _mm512_mask_storeu_epi32(tail, entries.tailMask[at], sixteen);
      } else {
        _mm256_mask_storeu_epi32(tail, static_cast<__mmask8>(entries.tailMask[at]), eight);
      }
    }
  }
}

// Fills node i of a level with fillQuadFromTop, from the same corners as the walk.
void fillNode(const TreeLevel& level, const LevelNodes& levelNodes, int i, std::uint32_t colour) {
  PolyVertex corners[4];
  for (int k = 0; k < 4; ++k) corners[k] = {levelNodes.x[i] + level.offsetX[k], levelNodes.y[i] + level.offsetY[k]};
  fillQuadFromTop(corners, level.top, colour, drawTarget.pixels);
}

VANTRELLE_AVX512 void drawBlockWide(const TreeLevel* levels, int count, float x, float y, std::uint32_t colour,
                                    int corner) {
  nodes[0].x[0] = x;
  nodes[0].y[0] = y;
  nodes[0].corner[0] = corner;
  for (int depth = 0; depth + 1 < count; ++depth) placeChildren(levels[depth], depth);
  LevelPlan plans[kBlockLevels];
  for (int depth = 0; depth < count; ++depth) {
    plans[depth] = planLevel(levels[depth], depth, colour - static_cast<std::uint32_t>(depth) * kChildDarkening);
  }

  std::uint32_t* const pixels = drawTarget.pixels;
  const auto canvas = reinterpret_cast<std::uintptr_t>(pixels);
  const Preorder& order = kPreorders[static_cast<std::size_t>(count)];
  for (int n = 0; n < order.count; ++n) {
    const int depth = order.level[n];
    const LevelPlan& plan = plans[depth];
    if (!plan.drawn) continue;
    const int i = order.index[n];
    const std::uint8_t kind = nodes[depth].kind[i];
    if (kind == kRows) {
      const int at = plan.base + i;
      switch (plan.stores) {
        case Stores::kNone:
        case Stores::kRuns:
          break;
        case Stores::kEight:
          storeRows<false, false, false>(canvas, at, plan.rows, plan.stride, plan.colour);
          break;
        case Stores::kSixteen:
          storeRows<true, false, false>(canvas, at, plan.rows, plan.stride, plan.colour);
          break;
        case Stores::kSixteenAndEight:
          storeRows<true, true, false>(canvas, at, plan.rows, plan.stride, plan.colour);
          break;
        case Stores::kTwice:
          storeRows<true, true, true>(canvas, at, plan.rows, plan.stride, plan.colour);
          break;
      }
    } else if (kind == kQuad) {
      fillNode(levels[depth], nodes[depth], i, plan.colour);
    }
  }
}

// The processors with AVX2 only: the same steps in vectors of eight nodes, with the
// squares' edges set up four at a time. Without masked stores each row is stored as
// fillConvexPolygon stores it, by overlapping stores of fixed widths, and the queued
// entries hold the row's length in place of its mask.

VANTRELLE_AVX2 void placeChildrenByEight(const TreeLevel& level, int depth) {
  const int count = 1 << depth;
  const LevelNodes& parents = nodes[depth];
  LevelNodes& children = nodes[depth + 1];
  const __m256 offsetX = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(level.offsetX));
  const __m256 offsetY = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(level.offsetY));
  const __m256i three = _mm256_set1_epi32(3);
  // Lanes past the level's nodes are carried along: the second children are stored
  // after the first, over them, and the lanes past twice the count are never used.
  for (int first = 0; first < count; first += 8) {
    const __m256 x = _mm256_load_ps(parents.x + first);
    const __m256 y = _mm256_load_ps(parents.y + first);
    const __m256i corner = _mm256_load_si256(reinterpret_cast<const __m256i*>(parents.corner + first));
    const __m256i next = _mm256_and_si256(_mm256_add_epi32(corner, _mm256_set1_epi32(1)), three);
    _mm256_storeu_ps(children.x + first, _mm256_add_ps(x, _mm256_permutevar8x32_ps(offsetX, corner)));
    _mm256_storeu_ps(children.y + first, _mm256_add_ps(y, _mm256_permutevar8x32_ps(offsetY, corner)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(children.corner + first), corner);
    _mm256_storeu_ps(children.x + first + count, _mm256_add_ps(x, _mm256_permutevar8x32_ps(offsetX, next)));
    _mm256_storeu_ps(children.y + first + count, _mm256_add_ps(y, _mm256_permutevar8x32_ps(offsetY, next)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(children.corner + first + count), next);
  }
}

VANTRELLE_AVX2 inline __m256d ceilingOfFour(__m256d value) {
  return _mm256_round_pd(value, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
}

// The edges of four squares, as EdgesOfEight has them for eight.
struct EdgesOfFour {
  __m128i x[4];
  __m128i step[4];
  __m128i topRow;
  __m128i rows;
  __m128i leftTurn;
  __m128i rightTurn;
};

// One edge of each of four squares, as fillQuadFromTop sets it up; returns the rows it
// covers. The canvas is narrower than 32768 pixels, so nothing is out of range.
VANTRELLE_AVX2 inline __m128i setUpEdgeOfFour(EdgesOfFour& edges, int edge, __m256d fromX, __m256d fromY, __m256d toX,
                                              __m256d toY) {
  const __m256d fromRow = ceilingOfFour(fromY);
  const __m256d toRow = ceilingOfFour(toY);
  const __m256d slope = _mm256_div_pd(_mm256_sub_pd(toX, fromX), _mm256_sub_pd(toY, fromY));
  const __m256d xOnFirstRow = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(fromRow, fromY), slope), fromX);
  edges.x[edge] = _mm256_cvttpd_epi32(ceilingOfFour(_mm256_mul_pd(xOnFirstRow, _mm256_set1_pd(65536.0))));
  edges.step[edge] = _mm256_cvttpd_epi32(ceilingOfFour(_mm256_mul_pd(slope, _mm256_set1_pd(65536.0))));
  return _mm256_cvttpd_epi32(_mm256_sub_pd(toRow, fromRow));
}

VANTRELLE_AVX2 EdgesOfFour setUpFour(const TreeLevel& level, const LevelNodes& levelNodes, int first) {
  const __m128 x = _mm_loadu_ps(levelNodes.x + first);
  const __m128 y = _mm_loadu_ps(levelNodes.y + first);
  __m256d cornerX[4];
  __m256d cornerY[4];
  for (int k = 0; k < 4; ++k) {
    const int corner = (level.top + k) & 3;
    cornerX[k] = _mm256_cvtps_pd(_mm_add_ps(x, _mm_set1_ps(level.offsetX[corner])));
    cornerY[k] = _mm256_cvtps_pd(_mm_add_ps(y, _mm_set1_ps(level.offsetY[corner])));
  }
  EdgesOfFour edges;
  edges.leftTurn = setUpEdgeOfFour(edges, 0, cornerX[0], cornerY[0], cornerX[1], cornerY[1]);
  setUpEdgeOfFour(edges, 1, cornerX[1], cornerY[1], cornerX[2], cornerY[2]);
  edges.rightTurn = setUpEdgeOfFour(edges, 2, cornerX[0], cornerY[0], cornerX[3], cornerY[3]);
  setUpEdgeOfFour(edges, 3, cornerX[3], cornerY[3], cornerX[2], cornerY[2]);
  edges.topRow = _mm256_cvttpd_epi32(ceilingOfFour(cornerY[0]));
  edges.rows = _mm_sub_epi32(_mm256_cvttpd_epi32(ceilingOfFour(cornerY[2])), edges.topRow);
  return edges;
}

VANTRELLE_AVX2 inline __m256i joinedFours(__m128i low, __m128i high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Writes the entries of rows [0, rows) of eight squares from entry `at` on, the row's
// length in place of its mask, for the squares whose lanes are set in `queued`.
VANTRELLE_AVX2 void queueRunsOfEight(const TreeLevel& level, const LevelNodes& levelNodes, int first, __m256i queued,
                                     int rows, int at, int stride) {
  const EdgesOfFour low = setUpFour(level, levelNodes, first);
  const EdgesOfFour high = setUpFour(level, levelNodes, first + 4);
  const __m256i leftTurn = joinedFours(low.leftTurn, high.leftTurn);
  const __m256i rightTurn = joinedFours(low.rightTurn, high.rightTurn);
  const __m256i squareRows = joinedFours(low.rows, high.rows);
  __m256i leftUpper = joinedFours(low.x[0], high.x[0]);
  const __m256i leftUpperStep = joinedFours(low.step[0], high.step[0]);
  const __m256i leftLowerStep = joinedFours(low.step[1], high.step[1]);
  __m256i leftLower = _mm256_sub_epi32(joinedFours(low.x[1], high.x[1]), _mm256_mullo_epi32(leftTurn, leftLowerStep));
  __m256i rightUpper = joinedFours(low.x[2], high.x[2]);
  const __m256i rightUpperStep = joinedFours(low.step[2], high.step[2]);
  const __m256i rightLowerStep = joinedFours(low.step[3], high.step[3]);
  __m256i rightLower =
      _mm256_sub_epi32(joinedFours(low.x[3], high.x[3]), _mm256_mullo_epi32(rightTurn, rightLowerStep));
  const __m256i pitch = _mm256_set1_epi32(drawTarget.pitch);
  __m256i rowOffset = _mm256_mullo_epi32(joinedFours(low.topRow, high.topRow), pitch);
  const __m256i roundUp = _mm256_set1_epi32(0xFFFF);
  const __m256i one = _mm256_set1_epi32(1);
  __m256i row = _mm256_setzero_si256();
  for (int r = 0; r < rows; ++r) {
    const __m256i leftX = _mm256_blendv_epi8(leftLower, leftUpper, _mm256_cmpgt_epi32(leftTurn, row));
    const __m256i rightX = _mm256_blendv_epi8(rightLower, rightUpper, _mm256_cmpgt_epi32(rightTurn, row));
    // Whole columns below 65536, so the signed comparison is the unsigned one.
    const __m256i firstColumn = _mm256_srli_epi32(_mm256_add_epi32(leftX, roundUp), 16);
    const __m256i endColumn = _mm256_srli_epi32(_mm256_add_epi32(rightX, roundUp), 16);
    const __m256i filled = _mm256_and_si256(_mm256_and_si256(queued, _mm256_cmpgt_epi32(squareRows, row)),
                                            _mm256_cmpgt_epi32(endColumn, firstColumn));
    const __m256i length = _mm256_and_si256(filled, _mm256_sub_epi32(endColumn, firstColumn));
    const int entry = at + r * stride;
    _mm256_store_si256(reinterpret_cast<__m256i*>(entries.offset + entry),
                       _mm256_and_si256(filled, _mm256_add_epi32(rowOffset, _mm256_slli_epi32(firstColumn, 2))));
    const __m256i lengths = _mm256_permute4x64_epi64(_mm256_packus_epi32(length, length), 0x08);
    _mm_store_si128(reinterpret_cast<__m128i*>(entries.mask + entry), _mm256_castsi256_si128(lengths));
    leftUpper = _mm256_add_epi32(leftUpper, leftUpperStep);
    leftLower = _mm256_add_epi32(leftLower, leftLowerStep);
    rightUpper = _mm256_add_epi32(rightUpper, rightUpperStep);
    rightLower = _mm256_add_epi32(rightLower, rightLowerStep);
    rowOffset = _mm256_add_epi32(rowOffset, pitch);
    row = _mm256_add_epi32(row, one);
  }
}

VANTRELLE_AVX2 LevelPlan planLevelByEight(const TreeLevel& level, int depth, std::uint32_t colour) {
  LevelPlan plan;
  plan.drawn = level.drawn;
  plan.colour = colour;
  if (!level.drawn) return plan;
  const int count = 1 << depth;
  LevelNodes& levelNodes = nodes[depth];

  const __m256 lastColumn = _mm256_set1_ps(static_cast<float>(drawTarget.width - 1));
  const __m256 lastRow = _mm256_set1_ps(static_cast<float>(drawTarget.height - 1));
  const __m256 zero = _mm256_setzero_ps();
  const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i inside[kMostNodes / 8];
  __m256i rowsInside = _mm256_setzero_si256();
  for (int first = 0; first < count; first += 8) {
    const __m256 x = _mm256_load_ps(levelNodes.x + first);
    const __m256 y = _mm256_load_ps(levelNodes.y + first);
    const __m256 left = _mm256_add_ps(x, _mm256_set1_ps(level.offsetX[level.leftmost]));
    const __m256 right = _mm256_add_ps(x, _mm256_set1_ps(level.offsetX[level.rightmost]));
    const __m256 top = _mm256_add_ps(y, _mm256_set1_ps(level.offsetY[level.top]));
    const __m256 bottom = _mm256_add_ps(y, _mm256_set1_ps(level.offsetY[level.bottom]));
    // Written so that a NaN coordinate fails.
    const __m256 passes = _mm256_and_ps(
        _mm256_and_ps(_mm256_cmp_ps(left, zero, _CMP_GE_OQ), _mm256_cmp_ps(lastColumn, right, _CMP_GE_OQ)),
        _mm256_and_ps(_mm256_cmp_ps(top, zero, _CMP_GE_OQ), _mm256_cmp_ps(lastRow, bottom, _CMP_GE_OQ)));
    const __m256i within =
        _mm256_and_si256(_mm256_castps_si256(passes), _mm256_cmpgt_epi32(_mm256_set1_epi32(count - first), laneIndex));
    inside[first / 8] = within;
    const __m256i rows =
        _mm256_sub_epi32(_mm256_cvttps_epi32(_mm256_round_ps(bottom, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC)),
                         _mm256_cvttps_epi32(_mm256_round_ps(top, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC)));
    rowsInside = _mm256_max_epi32(rowsInside, _mm256_and_si256(within, rows));
    // One kind byte a lane: the low byte of each lane's mask, gathered.
    const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(within), _mm256_extracti128_si256(within, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(levelNodes.kind + first),
                     _mm_and_si128(_mm_packs_epi16(words, words), _mm_set1_epi8(static_cast<char>(kRows))));
  }
  __m128i most = _mm_max_epi32(_mm256_castsi256_si128(rowsInside), _mm256_extracti128_si256(rowsInside, 1));
  most = _mm_max_epi32(most, _mm_shuffle_epi32(most, 0x4E));
  most = _mm_max_epi32(most, _mm_shuffle_epi32(most, 0xB1));
  const int mostRows = _mm_cvtsi128_si32(most);
  if (mostRows > kMostRows) {
    // Rows the entries cannot hold: every square inside is filled by fillQuadFromTop.
    for (int i = 0; i < count; ++i) levelNodes.kind[i] = levelNodes.kind[i] == kRows ? kQuad : kNothing;
    return plan;
  }
  if (mostRows == 0) return plan;

  plan.base = entryBase(depth);
  plan.stride = laneStride(depth);
  for (int first = 0; first < count; first += 8) {
    if (_mm256_testz_si256(inside[first / 8], inside[first / 8])) continue;
    queueRunsOfEight(level, levelNodes, first, inside[first / 8], mostRows, plan.base + first, plan.stride);
  }
  plan.rows = mostRows;
  plan.stores = Stores::kRuns;
  return plan;
}

VANTRELLE_AVX2 inline void storeEight(std::uint32_t* at, __m256i colours) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), colours);
}

// Sets the `count` (at least 1) pixels from `first` on to `colour` by a fixed pattern
// of stores for each range of lengths, overlapping inside the run.
VANTRELLE_AVX2 inline void storeRun(std::uint32_t* first, std::uint32_t count, std::uint32_t colour) {
  if (count < 4) {
    first[0] = colour;
    first[count >> 1] = colour;
    first[count - 1] = colour;
    return;
  }
  if (count <= 8) {
    const __m128i four = _mm_set1_epi32(static_cast<int>(colour));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first), four);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(first + count - 4), four);
    return;
  }
  const __m256i eight = _mm256_set1_epi32(static_cast<int>(colour));
  std::uint32_t* const last = first + count - 8;
  if (count <= 16) {
    storeEight(first, eight);
    storeEight(last, eight);
  } else if (count <= 32) {
    storeEight(first, eight);
    storeEight(first + 8, eight);
    storeEight(last - 8, eight);
    storeEight(last, eight);
  } else {
    for (std::uint32_t* at = first; at < last; at += 8) storeEight(at, eight);
    storeEight(last, eight);
  }
}

VANTRELLE_AVX2 void drawBlockByEight(const TreeLevel* levels, int count, float x, float y, std::uint32_t colour,
                                     int corner) {
  nodes[0].x[0] = x;
  nodes[0].y[0] = y;
  nodes[0].corner[0] = corner;
  for (int depth = 0; depth + 1 < count; ++depth) placeChildrenByEight(levels[depth], depth);
  LevelPlan plans[kBlockLevels];
  for (int depth = 0; depth < count; ++depth) {
    plans[depth] = planLevelByEight(levels[depth], depth, colour - static_cast<std::uint32_t>(depth) * kChildDarkening);
  }

  const auto canvas = reinterpret_cast<std::uintptr_t>(drawTarget.pixels);
  const Preorder& order = kPreorders[static_cast<std::size_t>(count)];
  for (int n = 0; n < order.count; ++n) {
    const int depth = order.level[n];
    const LevelPlan& plan = plans[depth];
    if (!plan.drawn) continue;
    const int i = order.index[n];
    const std::uint8_t kind = nodes[depth].kind[i];
    if (kind == kRows && plan.stores == Stores::kRuns) {
      int at = plan.base + i;
      for (int r = 0; r < plan.rows; ++r, at += plan.stride) {
        const std::uint32_t length = entries.mask[at];
        if (length == 0) continue;
        const std::uintptr_t start =
            canvas + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(entries.offset[at]));
        storeRun(reinterpret_cast<std::uint32_t*>(start), length, plan.colour);
      }
    } else if (kind == kQuad) {
      fillNode(levels[depth], nodes[depth], i, plan.colour);
    }
  }
}

#endif  // VANTRELLE_WIDE_VECTORS()

}  // namespace

bool available() {
#if VANTRELLE_WIDE_VECTORS()
  if (!processor::hasAvx2() || drawTarget.pixels == nullptr || drawTarget.width <= 0 || drawTarget.height <= 0) {
    return false;
  }
  // Without AVX-512 the set-up has no range checks, which a narrower canvas never needs.
  if (!processor::hasAvx512() && drawTarget.width > 32767) return false;
  // The bounds test compares with the last column and row in single precision.
  constexpr std::int32_t kExactInFloat = 1 << 24;
  if (drawTarget.width > kExactInFloat || drawTarget.height > kExactInFloat) return false;
  // Every row offset, with the second store's start, within 32 signed bits.
  const long long reach = static_cast<long long>(std::llabs(drawTarget.pitch)) * drawTarget.height +
                          4LL * drawTarget.width + 4LL * kWidestRow;
  return reach < 0x7FFFFFFFLL;
#else
  return false;
#endif
}

#if VANTRELLE_WIDE_VECTORS()
void drawBlock(const TreeLevel* levels, int count, float x, float y, std::uint32_t colour, int corner) {
  if (processor::hasAvx512()) {
    drawBlockWide(levels, count, x, y, colour, corner);
  } else {
    drawBlockByEight(levels, count, x, y, colour, corner);
  }
}
#endif

}  // namespace tree_rows
