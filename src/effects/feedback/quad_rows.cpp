// Queued quad fills: the edges of eight quads are set up together in vectors of doubles,
// one quad a lane; the left and right x of up to sixteen rows of a quad at a time in
// 32-bit lanes; and each row becomes a record of where its store starts, its colour and
// its length as a store mask. Drawing the queue is then one pass of masked stores with
// nothing to decide per row.
//
// The set-up is fillQuadFromTop's, lane by lane: the same double operations in the
// same order (no fused multiply-adds), ceilings taken exactly, and x on row r of an
// edge formed as x + r * step in wrapping 32-bit arithmetic, which is what adding the
// step r times gives. Whatever this cannot hold exactly goes to fillQuadFromTop.
#include "effects/feedback/quad_rows.hpp"

#include <cstdlib>
#include <cstring>

#include "platform/processor_features.hpp"

namespace quad_rows {
namespace {

#if VANTRELLE_WIDE_VECTORS()

constexpr int kLanes = 16;
// Rows queued before they must be drawn; a quad of more rows is not queued.
constexpr int kCapacity = 4096;
constexpr int kMostRowsInOneQuad = 256;
// A row is drawn by one store of up to 16 pixels from its start, and a row of more by
// a second one ending where the row ends; so a queued row holds at most 32 pixels.
constexpr std::int32_t kWidestRow = 2 * kLanes;

// One store each: the bytes from the canvas's first pixel to the store's first pixel,
// the colour, and the pixels set as the lowest min(row length, 16) bits.
struct RowQueue {
  alignas(64) std::int32_t offset[kCapacity + kLanes];
  alignas(64) std::uint32_t colour[kCapacity + kLanes];
  alignas(64) std::uint16_t mask[kCapacity + kLanes];
  int count = 0;
  std::uint32_t* pixels = nullptr;  // the canvas the queued stores belong to
};

RowQueue queue;

VANTRELLE_AVX512 void drawQueue();

// Quads set up together, one a lane of doubles.
constexpr int kBatch = 8;

// Quads waiting for their set-up, in the order they were queued.
struct PendingQuads {
  alignas(32) PolyVertex corners[kBatch][4];
  alignas(32) std::int32_t top[kBatch];
  alignas(32) std::uint32_t colour[kBatch];
  int count = 0;
};

PendingQuads pending;

// The four edges of each quad of a batch, in the order: top to left corner, left to
// bottom, top to right, right to bottom; x on the edge's first row and its step per
// row, 16.16. Then the quad's first row, its row count, and the rows each side spends
// on its upper edge.
struct BatchEdges {
  alignas(32) std::int32_t x[4][kBatch];
  alignas(32) std::int32_t step[4][kBatch];
  alignas(32) std::int32_t topRow[kBatch];
  alignas(32) std::int32_t rows[kBatch];
  alignas(32) std::int32_t leftTurn[kBatch];
  alignas(32) std::int32_t rightTurn[kBatch];
  __mmask8 exact;  // bit q: quad q's set-up is fillQuadFromTop's and the rows can hold it
};

// Values a ceiling takes the quick path for in fillQuadFromTop; outside them (NaN
// included) it saturates, which the rows do not copy.
VANTRELLE_AVX512 inline __mmask8 withinInt32(__m512d value) {
  return _mm512_cmp_pd_mask(value, _mm512_set1_pd(-2147483648.0), _CMP_GT_OQ) &
         _mm512_cmp_pd_mask(value, _mm512_set1_pd(2147483647.0), _CMP_LE_OQ);
}

VANTRELLE_AVX512 inline __m512d ceiling(__m512d value) {
  return _mm512_roundscale_pd(value, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
}

// Coordinate `coordinate` (0 for x, 1 for y) of corner `after` places after the top one
// of each pending quad, as doubles.
VANTRELLE_AVX512 inline __m512d cornerCoordinate(__m256i top, int after, int coordinate) {
  const __m256i corner = _mm256_and_si256(_mm256_add_epi32(top, _mm256_set1_epi32(after)), _mm256_set1_epi32(3));
  const __m256i quadStart = _mm256_setr_epi32(0, 8, 16, 24, 32, 40, 48, 56);
  const __m256i within = _mm256_add_epi32(_mm256_slli_epi32(corner, 1), _mm256_set1_epi32(coordinate));
  const __m256i at = _mm256_add_epi32(quadStart, within);
  return _mm512_cvtps_pd(_mm256_i32gather_ps(&pending.corners[0][0].x, at, 4));
}

// setUpDownwardEdge for one edge of every quad of the batch. Returns the rows the edge
// covers; clears the bits of `exact` for quads whose edge the set-up cannot copy.
VANTRELLE_AVX512 inline __m256i setUpEdges(BatchEdges& edges, int edge, __m512d fromX, __m512d fromY, __m512d toX,
                                      __m512d toY, __mmask8& exact) {
  exact &= withinInt32(fromY) & withinInt32(toY);
  const __m512d fromRow = ceiling(fromY);
  const __m512d toRow = ceiling(toY);
  const __m512d slope = _mm512_div_pd(_mm512_sub_pd(toX, fromX), _mm512_sub_pd(toY, fromY));
  const __m512d xOnFirstRow = _mm512_add_pd(_mm512_mul_pd(_mm512_sub_pd(fromRow, fromY), slope), fromX);
  const __m512d x = _mm512_mul_pd(xOnFirstRow, _mm512_set1_pd(65536.0));
  const __m512d step = _mm512_mul_pd(slope, _mm512_set1_pd(65536.0));
  const __m256i edgeRows = _mm512_cvttpd_epi32(_mm512_sub_pd(toRow, fromRow));
  // An edge's start is used when it covers a row, its step when it covers two.
  const __mmask8 coversOne = _mm256_cmpgt_epi32_mask(edgeRows, _mm256_setzero_si256());
  const __mmask8 coversTwo = _mm256_cmpgt_epi32_mask(edgeRows, _mm256_set1_epi32(1));
  exact &= static_cast<__mmask8>(~(coversOne & ~withinInt32(x)) & ~(coversTwo & ~withinInt32(step)));
  _mm256_store_si256(reinterpret_cast<__m256i*>(edges.x[edge]), _mm512_cvttpd_epi32(ceiling(x)));
  _mm256_store_si256(reinterpret_cast<__m256i*>(edges.step[edge]), _mm512_cvttpd_epi32(ceiling(step)));
  return edgeRows;
}

// The first row at or below each of the corners.
VANTRELLE_AVX512 inline __m256i firstRowAtOrBelow(__m512d y) { return _mm512_cvttpd_epi32(ceiling(y)); }

VANTRELLE_AVX512 void setUpBatch(BatchEdges& edges) {
  const __m256i top = _mm256_load_si256(reinterpret_cast<const __m256i*>(pending.top));
  const __m512d topX = cornerCoordinate(top, 0, 0), topY = cornerCoordinate(top, 0, 1);
  const __m512d leftX = cornerCoordinate(top, 1, 0), leftY = cornerCoordinate(top, 1, 1);
  const __m512d bottomX = cornerCoordinate(top, 2, 0), bottomY = cornerCoordinate(top, 2, 1);
  const __m512d rightX = cornerCoordinate(top, 3, 0), rightY = cornerCoordinate(top, 3, 1);
  __mmask8 exact = 0xFF;
  const __m256i leftTurn = setUpEdges(edges, 0, topX, topY, leftX, leftY, exact);
  setUpEdges(edges, 1, leftX, leftY, bottomX, bottomY, exact);
  const __m256i rightTurn = setUpEdges(edges, 2, topX, topY, rightX, rightY, exact);
  setUpEdges(edges, 3, rightX, rightY, bottomX, bottomY, exact);
  const __m256i first = firstRowAtOrBelow(topY);
  const __m256i rows = _mm256_sub_epi32(firstRowAtOrBelow(bottomY), first);
  // The upper edges of a rectangle end at or above its bottom row, and the rows follow
  // the lower edge after them; rows outside the canvas are not queued.
  const __m256i zero = _mm256_setzero_si256();
  const __mmask8 empty = _mm256_cmple_epi32_mask(rows, zero);
  __mmask8 fits = _mm256_cmpge_epi32_mask(leftTurn, zero) & _mm256_cmple_epi32_mask(leftTurn, rows) &
                  _mm256_cmpge_epi32_mask(rightTurn, zero) & _mm256_cmple_epi32_mask(rightTurn, rows) &
                  _mm256_cmpge_epi32_mask(first, zero) &
                  _mm256_cmple_epi32_mask(_mm256_add_epi32(first, rows), _mm256_set1_epi32(drawTarget.height)) &
                  _mm256_cmple_epi32_mask(rows, _mm256_set1_epi32(kMostRowsInOneQuad));
  edges.exact = exact & (fits | empty);
  _mm256_store_si256(reinterpret_cast<__m256i*>(edges.topRow), first);
  _mm256_store_si256(reinterpret_cast<__m256i*>(edges.rows), rows);
  _mm256_store_si256(reinterpret_cast<__m256i*>(edges.leftTurn), leftTurn);
  _mm256_store_si256(reinterpret_cast<__m256i*>(edges.rightTurn), rightTurn);
}

// The row arithmetic in 16 lanes and, for quads of 8 rows or fewer, in 8: the same
// operations, so a small quad costs half.
struct Lanes16 {
  using Vector = __m512i;
  using Mask = __mmask16;
  static constexpr int kCount = 16;
  VANTRELLE_AVX512 static Vector splat(std::int32_t value) { return _mm512_set1_epi32(value); }
  VANTRELLE_AVX512 static Vector index() {
    return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  }
  VANTRELLE_AVX512 static Vector add(Vector a, Vector b) { return _mm512_add_epi32(a, b); }
  VANTRELLE_AVX512 static Vector sub(Vector a, Vector b) { return _mm512_sub_epi32(a, b); }
  VANTRELLE_AVX512 static Vector times(Vector a, Vector b) { return _mm512_mullo_epi32(a, b); }
  VANTRELLE_AVX512 static Vector wholePart(Vector a) { return _mm512_srli_epi32(a, 16); }
  VANTRELLE_AVX512 static Vector timesFour(Vector a) { return _mm512_slli_epi32(a, 2); }
  VANTRELLE_AVX512 static Vector shiftLeft(Vector a, Vector by) { return _mm512_sllv_epi32(a, by); }
  VANTRELLE_AVX512 static Vector least(Vector a, Vector b) { return _mm512_min_epi32(a, b); }
  VANTRELLE_AVX512 static Vector greatest(Vector a, Vector b) { return _mm512_max_epi32(a, b); }
  VANTRELLE_AVX512 static Mask below(Vector a, Vector b) { return _mm512_cmplt_epi32_mask(a, b); }
  VANTRELLE_AVX512 static Mask aboveUnsigned(Vector a, Vector b) { return _mm512_cmpgt_epu32_mask(a, b); }
  VANTRELLE_AVX512 static Mask above(Mask among, Vector a, Vector b) {
    return _mm512_mask_cmpgt_epi32_mask(among, a, b);
  }
  VANTRELLE_AVX512 static Vector pick(Mask where, Vector otherwise, Vector chosen) {
    return _mm512_mask_blend_epi32(where, otherwise, chosen);
  }
  VANTRELLE_AVX512 static Vector subWhere(Mask where, Vector a, Vector b) {
    return _mm512_maskz_sub_epi32(where, a, b);
  }
  VANTRELLE_AVX512 static void store(std::int32_t* at, Vector a) { _mm512_storeu_si512(at, a); }
  VANTRELLE_AVX512 static void store(std::uint32_t* at, Vector a) { _mm512_storeu_si512(at, a); }
  VANTRELLE_AVX512 static void storeNarrow(std::uint16_t* at, Vector a) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm512_cvtepi32_epi16(a));
  }
};

struct Lanes8 {
  using Vector = __m256i;
  using Mask = __mmask8;
  static constexpr int kCount = 8;
  VANTRELLE_AVX512 static Vector splat(std::int32_t value) { return _mm256_set1_epi32(value); }
  VANTRELLE_AVX512 static Vector index() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
  VANTRELLE_AVX512 static Vector add(Vector a, Vector b) { return _mm256_add_epi32(a, b); }
  VANTRELLE_AVX512 static Vector sub(Vector a, Vector b) { return _mm256_sub_epi32(a, b); }
  VANTRELLE_AVX512 static Vector times(Vector a, Vector b) { return _mm256_mullo_epi32(a, b); }
  VANTRELLE_AVX512 static Vector wholePart(Vector a) { return _mm256_srli_epi32(a, 16); }
  VANTRELLE_AVX512 static Vector timesFour(Vector a) { return _mm256_slli_epi32(a, 2); }
  VANTRELLE_AVX512 static Vector shiftLeft(Vector a, Vector by) { return _mm256_sllv_epi32(a, by); }
  VANTRELLE_AVX512 static Vector least(Vector a, Vector b) { return _mm256_min_epi32(a, b); }
  VANTRELLE_AVX512 static Vector greatest(Vector a, Vector b) { return _mm256_max_epi32(a, b); }
  VANTRELLE_AVX512 static Mask below(Vector a, Vector b) { return _mm256_cmplt_epi32_mask(a, b); }
  VANTRELLE_AVX512 static Mask aboveUnsigned(Vector a, Vector b) { return _mm256_cmpgt_epu32_mask(a, b); }
  VANTRELLE_AVX512 static Mask above(Mask among, Vector a, Vector b) {
    return _mm256_mask_cmpgt_epi32_mask(among, a, b);
  }
  VANTRELLE_AVX512 static Vector pick(Mask where, Vector otherwise, Vector chosen) {
    return _mm256_mask_blend_epi32(where, otherwise, chosen);
  }
  VANTRELLE_AVX512 static Vector subWhere(Mask where, Vector a, Vector b) {
    return _mm256_maskz_sub_epi32(where, a, b);
  }
  VANTRELLE_AVX512 static void store(std::int32_t* at, Vector a) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), a);
  }
  VANTRELLE_AVX512 static void store(std::uint32_t* at, Vector a) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), a);
  }
  VANTRELLE_AVX512 static void storeNarrow(std::uint16_t* at, Vector a) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_cvtepi32_epi16(a));
  }
};

// Queues the rows of quad q of the batch, L::kCount rows at a time; false when a row
// is too long for them, with nothing queued for it.
template <class L>
VANTRELLE_AVX512 bool queueRowsIn(const BatchEdges& edges, int q, int rows) {
  using V = typename L::Vector;
  using M = typename L::Mask;
  // Each side is its upper edge down to its turn and its lower edge after it: x on row
  // r of the lower edge is its start + (r - turn) step, here start - turn step + r step.
  const V leftTurn = L::splat(edges.leftTurn[q]);
  const V rightTurn = L::splat(edges.rightTurn[q]);
  const V leftUpperX = L::splat(edges.x[0][q]), leftUpperStep = L::splat(edges.step[0][q]);
  const V leftLowerStep = L::splat(edges.step[1][q]);
  const V leftLowerX = L::sub(L::splat(edges.x[1][q]), L::times(leftTurn, leftLowerStep));
  const V rightUpperX = L::splat(edges.x[2][q]), rightUpperStep = L::splat(edges.step[2][q]);
  const V rightLowerStep = L::splat(edges.step[3][q]);
  const V rightLowerX = L::sub(L::splat(edges.x[3][q]), L::times(rightTurn, rightLowerStep));
  const V roundUp = L::splat(0xFFFF);
  const V pitch = L::splat(drawTarget.pitch);
  const V colours = L::splat(static_cast<std::int32_t>(pending.colour[q]));
  const V laneCount = L::splat(kLanes);
  const V one = L::splat(1);
  M tooWide = 0;
  M overSixteen = 0;
  struct SecondStores {
    alignas(64) std::int32_t offset[kMostRowsInOneQuad + kLanes];
    alignas(64) std::uint16_t mask[kMostRowsInOneQuad + kLanes];
  } second;
  V row = L::index();  // rows from the top row
  V rowOffset = L::times(L::add(row, L::splat(edges.topRow[q])), pitch);
  const V rowOffsetStep = L::times(L::splat(L::kCount), pitch);
  for (int first = 0; first < rows; first += L::kCount) {
    const int left = rows - first;
    const auto inQuad = static_cast<M>(left >= L::kCount ? (1u << L::kCount) - 1u : (1u << left) - 1u);
    const V leftX = L::pick(L::below(row, leftTurn), L::add(leftLowerX, L::times(row, leftLowerStep)),
                            L::add(leftUpperX, L::times(row, leftUpperStep)));
    const V rightX = L::pick(L::below(row, rightTurn), L::add(rightLowerX, L::times(row, rightLowerStep)),
                             L::add(rightUpperX, L::times(row, rightUpperStep)));
    const V firstColumn = L::wholePart(L::add(leftX, roundUp));
    const V endColumn = L::wholePart(L::add(rightX, roundUp));
    const V length = L::subWhere(L::aboveUnsigned(endColumn, firstColumn), endColumn, firstColumn);
    tooWide |= L::above(inQuad, length, L::splat(kWidestRow));
    overSixteen |= L::above(inQuad, length, laneCount);
    const V offset = L::add(rowOffset, L::timesFour(firstColumn));
    const V beyondSixteen = L::greatest(L::sub(length, laneCount), L::splat(0));
    const V mask = L::sub(L::shiftLeft(one, L::least(length, laneCount)), one);
    const int at = queue.count + first;
    L::store(queue.offset + at, offset);
    L::store(queue.colour + at, colours);
    L::storeNarrow(queue.mask + at, mask);
    // The second store ends where the row ends; for rows of 16 or fewer it repeats the
    // first. Kept aside until every row's first store is queued.
    L::store(second.offset + first, L::add(offset, L::timesFour(beyondSixteen)));
    L::storeNarrow(second.mask + first, mask);
    row = L::add(row, L::splat(L::kCount));
    rowOffset = L::add(rowOffset, rowOffsetStep);
  }
  // Whatever was written past the queue's end counts only once the end moves past it.
  if (tooWide != 0) return false;
  queue.count += rows;
  if (overSixteen != 0) {
    const auto count = static_cast<std::size_t>(rows);
    std::memcpy(queue.offset + queue.count, second.offset, count * sizeof second.offset[0]);
    std::memcpy(queue.mask + queue.count, second.mask, count * sizeof second.mask[0]);
    for (int first = 0; first < rows; first += L::kCount) L::store(queue.colour + queue.count + first, colours);
    queue.count += rows;
  }
  return true;
}

VANTRELLE_AVX512 bool queueRows(const BatchEdges& edges, int q) {
  const int rows = edges.rows[q];
  if (rows <= 0) return true;
  // Room for two stores a row: the first of every row, then, if some row is longer
  // than 16, the second of every row.
  if (queue.count + 2 * rows > kCapacity) drawQueue();
  return rows <= Lanes8::kCount ? queueRowsIn<Lanes8>(edges, q, rows) : queueRowsIn<Lanes16>(edges, q, rows);
}

// Sets up and queues every pending quad, in order; one the rows cannot hold is drawn
// by fillQuadFromTop after everything queued before it.
VANTRELLE_AVX512 void queuePending() {
  if (pending.count == 0) return;
  for (int q = pending.count; q < kBatch; ++q) {
    pending.corners[q][0] = pending.corners[q][1] = pending.corners[q][2] = pending.corners[q][3] = PolyVertex{};
    pending.top[q] = 0;
  }
  BatchEdges edges;
  setUpBatch(edges);
  for (int q = 0; q < pending.count; ++q) {
    if (((edges.exact >> q) & 1u) != 0 && queueRows(edges, q)) continue;
    drawQueue();
    fillQuadFromTop(pending.corners[q], pending.top[q], pending.colour[q], drawTarget.pixels);
  }
  pending.count = 0;
}

VANTRELLE_AVX512 void drawQueue() {
  const auto canvas = reinterpret_cast<std::uintptr_t>(queue.pixels);
  for (int i = 0; i < queue.count; ++i) {
    // Byte offsets within the canvas, formed as addresses without pointer arithmetic:
    // a row with nothing to fill may start past the canvas, and its stores touch nothing.
    const std::uintptr_t start = canvas + static_cast<std::uintptr_t>(static_cast<std::intptr_t>(queue.offset[i]));
    _mm512_mask_storeu_epi32(reinterpret_cast<void*>(start), queue.mask[i],
                             _mm512_set1_epi32(static_cast<int>(queue.colour[i])));
  }
  queue.count = 0;
}

#endif  // VANTRELLE_WIDE_VECTORS()

}  // namespace

bool available() {
#if VANTRELLE_WIDE_VECTORS()
  if (!processor::hasAvx512() || drawTarget.pixels == nullptr || drawTarget.width <= 0 || drawTarget.height <= 0) {
    return false;
  }
  // Every row offset, with the second store's start, within 32 signed bits.
  const long long reach = static_cast<long long>(std::llabs(drawTarget.pitch)) * drawTarget.height +
                          4LL * drawTarget.width + 4LL * kWidestRow;
  return reach < 0x7FFFFFFFLL;
#else
  return false;
#endif
}

void add(const PolyVertex (&corners)[4], int top, std::uint32_t colour) {
#if VANTRELLE_WIDE_VECTORS()
  if (queue.pixels != drawTarget.pixels) {
    draw();
    queue.pixels = drawTarget.pixels;
  }
  const int q = pending.count++;
  for (int k = 0; k < 4; ++k) pending.corners[q][k] = corners[k];
  pending.top[q] = top & 3;
  pending.colour[q] = colour;
  if (pending.count == kBatch) queuePending();
#else
  fillQuadFromTop(corners, top, colour, drawTarget.pixels);
#endif
}

void draw() {
#if VANTRELLE_WIDE_VECTORS()
  queuePending();
  if (queue.count > 0) drawQueue();
#endif
}

}  // namespace quad_rows
