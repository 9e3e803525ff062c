// The convex polygon filler: which pixels a polygon covers on its boundaries, the
// vertex order it accepts, and row addressing for every canvas layout.
#include "effects/feedback/polygon_fill.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "tests/effects/feedback/pixel_buffer.hpp"

namespace {

constexpr std::uint32_t kInk = 0xA1B2C3D4u;
using PixelSet = std::set<std::pair<int, int>>;

class FillTest : public ::testing::Test {
 protected:
  void useCanvas(int width, int height, RowOrder order = RowOrder::TopDown) {
    canvas = PixelBuffer(width, height, order);
    drawTarget = {canvas.top, canvas.pitch, width, height};
  }

  void SetUp() override { useCanvas(32, 32); }

  void fill(const std::vector<PolyVertex>& vertices, std::uint32_t colour = kInk) {
    std::vector<const PolyVertex*> pointers;
    for (const PolyVertex& vertex : vertices) pointers.push_back(&vertex);
    fillConvexPolygon(pointers.data(), static_cast<int>(pointers.size()), colour, drawTarget.pixels);
  }

  // Pixels covered by the polygon alone, on a cleared canvas.
  PixelSet coverage(const std::vector<PolyVertex>& vertices) {
    canvas.fillAll(0);
    fill(vertices);
    PixelSet covered;
    for (int y = 0; y < canvas.height; ++y)
      for (int x = 0; x < canvas.width; ++x)
        if (canvas.at(x, y) == kInk) covered.insert({x, y});
    return covered;
  }

  static PixelSet rectangle(int firstX, int endX, int firstY, int endY) {
    PixelSet pixels;
    for (int y = firstY; y < endY; ++y)
      for (int x = firstX; x < endX; ++x) pixels.insert({x, y});
    return pixels;
  }

  PixelBuffer canvas{1, 1};
};

const std::vector<PolyVertex> kUprightSquare = {{10, 10}, {10, 20}, {20, 20}, {20, 10}};

class FillLayoutTest : public FillTest, public ::testing::WithParamInterface<RowOrder> {};

TEST_P(FillLayoutTest, UprightSquareCoversItsTopAndLeftEdgesOnly) {
  useCanvas(32, 32, GetParam());
  EXPECT_EQ(coverage(kUprightSquare), rectangle(10, 20, 10, 20));
}

TEST_P(FillLayoutTest, WritesTheColourUnchangedAndLeavesTheRestAlone) {
  useCanvas(32, 32, GetParam());
  canvas.fillAll(0x00112233u);
  fill(kUprightSquare, 0xFF00FF00u);
  EXPECT_EQ(canvas.countOf(0xFF00FF00u), 100);
  EXPECT_EQ(canvas.countOf(0x00112233u), 32 * 32 - 100);
  EXPECT_EQ(canvas.at(10, 10), 0xFF00FF00u);
  EXPECT_EQ(canvas.at(20, 20), 0x00112233u);
}

INSTANTIATE_TEST_SUITE_P(AllRowOrders, FillLayoutTest,
                         ::testing::Values(RowOrder::TopDown, RowOrder::TopDownWithGap, RowOrder::BottomUp),
                         [](const auto& info) { return rowOrderName(info.param); });

TEST_F(FillTest, PolygonsThatCoverNoWholePixelDrawNothing) {
  const std::vector<std::vector<PolyVertex>> cases = {
      {{10, 10}, {20, 10}, {20, 20}, {10, 20}},            // clockwise on screen
      {{5, 10.2f}, {5, 10.9f}, {15, 10.9f}, {15, 10.2f}},  // no whole row inside
      {{10.2f, 5}, {10.2f, 15}, {10.9f, 15}, {10.9f, 5}},  // no whole column inside
      {{3, 3}, {3, 3}, {3, 3}},                            // a point
  };
  for (const auto& polygon : cases) EXPECT_TRUE(coverage(polygon).empty());
}

TEST_F(FillTest, FlatTopAndEveryStartingVertexGiveTheSamePixels) {
  const std::vector<std::vector<PolyVertex>> shapes = {
      {{10, 10}, {15, 20}, {20, 10}},                        // flat top
      {{12, 4}, {4, 18.5f}, {19.25f, 25}, {27.5f, 11}},      // tilted quad
      {{8, 3.5f}, {3, 12}, {9, 28}, {24, 26}, {28.5f, 9}},   // pentagon
  };
  for (const auto& shape : shapes) {
    const PixelSet expected = coverage(shape);
    EXPECT_FALSE(expected.empty());
    for (std::size_t start = 1; start < shape.size(); ++start) {
      std::vector<PolyVertex> turned(shape.begin() + static_cast<std::ptrdiff_t>(start), shape.end());
      turned.insert(turned.end(), shape.begin(), shape.begin() + static_cast<std::ptrdiff_t>(start));
      EXPECT_EQ(coverage(turned), expected) << "starting at vertex " << start;
    }
  }
}

TEST_F(FillTest, SquaresSharingAVerticalEdgeNeitherOverlapNorLeaveAGap) {
  const PixelSet left = coverage({{10, 10.3f}, {10, 19.7f}, {15.5f, 19.7f}, {15.5f, 10.3f}});
  const PixelSet right = coverage({{15.5f, 10.3f}, {15.5f, 19.7f}, {21, 19.7f}, {21, 10.3f}});
  EXPECT_EQ(left, rectangle(10, 16, 11, 20));
  EXPECT_EQ(right, rectangle(16, 21, 11, 20));
}

// A rotated square split along its top-to-bottom diagonal: the halves share a slanted
// edge, must not overlap, and together must give exactly the whole square. Pixels well
// inside the square are covered and pixels well outside are not.
TEST_F(FillTest, HalvesOfATurnedSquareTileItExactly) {
  for (double angle : {0.05, 0.3, 0.7853981, 1.2, 1.52}) {
    const double half = 11.3;
    const double c = half * std::cos(angle), s = half * std::sin(angle);
    const double cx = 15.37, cy = 15.81;
    // Counter-clockwise on screen; corner 3 is the top and corner 1 the bottom.
    const PolyVertex c0{float(cx - c - s), float(cy + s - c)}, c1{float(cx + s - c), float(cy + s + c)},
        c2{float(cx + c + s), float(cy + c - s)}, c3{float(cx + c - s), float(cy - s - c)};
    const PixelSet whole = coverage({c0, c1, c2, c3});
    const PixelSet leftHalf = coverage({c3, c0, c1});
    const PixelSet rightHalf = coverage({c3, c1, c2});

    PixelSet joined = leftHalf;
    for (const auto& pixel : rightHalf) EXPECT_TRUE(joined.insert(pixel).second) << "overlap at angle " << angle;
    EXPECT_EQ(joined, whole) << "angle " << angle;

    const PolyVertex outline[4] = {c0, c1, c2, c3};
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        // Signed distance to each edge, positive inside (y downward, counter-clockwise).
        double nearest = 1e9;
        for (int i = 0; i < 4; ++i) {
          const PolyVertex& a = outline[i];
          const PolyVertex& b = outline[(i + 1) % 4];
          const double ex = b.x - a.x, ey = b.y - a.y;
          const double inside = ((x - a.x) * ey - (y - a.y) * ex) / std::hypot(ex, ey);
          nearest = std::min(nearest, inside);
        }
        if (nearest > 0.01) {
          EXPECT_TRUE(whole.count({x, y})) << x << "," << y << " angle " << angle;
        } else if (nearest < -0.01) {
          EXPECT_FALSE(whole.count({x, y})) << x << "," << y << " angle " << angle;
        }
      }
    }
  }
}

TEST_F(FillTest, BottomVertexOnTheLastRowFillsUpToTheRowAbove) {
  EXPECT_EQ(coverage({{4, 20}, {4, 31}, {12, 31}, {12, 20}}), rectangle(4, 12, 20, 31));
  const PixelSet triangle = coverage({{16, 0}, {0, 31}, {31, 31}});
  ASSERT_FALSE(triangle.empty());
  int lastRow = 0;
  for (const auto& pixel : triangle) lastRow = std::max(lastRow, pixel.second);
  EXPECT_EQ(lastRow, 30);
}

TEST_F(FillTest, ShapesTouchingTheCanvasEdgesStayInside) {
  // The whole canvas, and a diamond from edge to edge: the sanitizer build sees any
  // store outside the exact-size storage.
  EXPECT_EQ(coverage({{0, 0}, {0, 31}, {31, 31}, {31, 0}}), rectangle(0, 31, 0, 31));
  EXPECT_FALSE(coverage({{15.5f, 0}, {0, 15.5f}, {15.5f, 31}, {31, 15.5f}}).empty());
}

// A vertex that is not a finite number has no row or column to go by: the polygon is
// refused, with four vertices and with more (which are walked by other code).
TEST_F(FillTest, PolygonsWithAVertexThatIsNotFiniteDrawNothing) {
  const float infinity = std::numeric_limits<float>::infinity();
  const float notANumber = std::numeric_limits<float>::quiet_NaN();
  const PolyVertex oddVertices[] = {{10, infinity}, {10, -infinity}, {infinity, 20}, {-infinity, 20},
                                    {10, notANumber}, {notANumber, 20}};
  for (const PolyVertex odd : oddVertices) {
    std::vector<PolyVertex> square = kUprightSquare;
    square[1] = odd;
    EXPECT_TRUE(coverage(square).empty()) << odd.x << ", " << odd.y;
    std::vector<PolyVertex> nineSided = {{10, 10}, {10, 13}, {10, 17}, {10, 20}, {13, 20},
                                         {17, 20}, {20, 20}, {20, 10}, {15, 10}};
    nineSided[5] = odd;
    EXPECT_TRUE(coverage(nineSided).empty()) << odd.x << ", " << odd.y << " among nine";
  }
}

TEST_F(FillTest, ExtraVerticesAlongTheEdgesChangeNothing) {
  // Up to eight vertices and beyond are walked by different code; both must cover the
  // upright square's 100 pixels exactly, and neither must draw anything reversed.
  const std::vector<std::vector<PolyVertex>> outlines = {
      {{10, 10}, {10, 15}, {10, 20}, {20, 20}, {20, 15}, {20, 10}},
      {{10, 10}, {10, 13}, {10, 17}, {10, 20}, {13, 20}, {17, 20},
       {20, 20}, {20, 17}, {20, 13}, {20, 10}, {17, 10}, {13, 10}},
  };
  for (const auto& outline : outlines) {
    EXPECT_EQ(coverage(outline), rectangle(10, 20, 10, 20)) << outline.size() << " vertices";
    const std::vector<PolyVertex> reversed(outline.rbegin(), outline.rend());
    EXPECT_TRUE(coverage(reversed).empty()) << outline.size() << " vertices reversed";
  }
}

// The square filler that is told its top corner must cover exactly what the general
// filler covers: squares and rectangles at angles that tie corners on a row or a
// column, corners on whole rows and on the canvas edges, outlines within one row, the
// clockwise order, and a sweep of turned squares of every size the trees draw.
TEST_F(FillTest, QuadFromTopCoversWhatTheGeneralFillerCovers) {
  useCanvas(32, 32);
  struct Quad {
    PolyVertex corners[4];
  };
  std::vector<Quad> quads = {
      {{{10, 10}, {10, 20}, {20, 20}, {20, 10}}},              // upright: two corners share the top
      {{{0, 0}, {0, 31}, {31, 31}, {31, 0}}},                  // the whole canvas
      {{{15.5f, 0}, {0, 15.5f}, {15.5f, 31}, {31, 15.5f}}},    // a diamond from edge to edge
      {{{5, 10.2f}, {5, 10.9f}, {15, 10.9f}, {15, 10.2f}}},    // within one row
      {{{10, 10}, {20, 10}, {20, 20}, {10, 20}}},              // clockwise
      {{{12, 4}, {4, 12}, {12, 20}, {20, 12}}},                // a diamond on whole rows
      {{{12.5f, 4}, {4, 5}, {5.5f, 13}, {14, 12}}},            // nearly upright, left corner one row down
      {{{20, 3.0001f}, {3, 3.9999f}, {4, 21}, {21, 20.0001f}}},  // top edge across one row boundary
      {{{9, 2}, {2, 9}, {22, 29}, {29, 22}}},                  // a long thin rectangle
  };
  std::uint32_t state = 12345u;
  auto random = [&](float range) {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f * range;
  };
  for (int i = 0; i < 400; ++i) {
    // Corners at most 9.2 from a centre between 10 and 21.5, so inside the canvas.
    const float half = 0.25f + random(6.25f);
    const double angle = random(6.3f);
    const float c = static_cast<float>(half * std::cos(angle)), s = static_cast<float>(half * std::sin(angle));
    const float cx = 10.0f + random(11.5f), cy = 10.0f + random(11.5f);
    quads.push_back({{{cx - c - s, cy + s - c}, {cx + s - c, cy + s + c}, {cx + c + s, cy + c - s}, {cx + c - s, cy - s - c}}});
  }
  for (const Quad& quad : quads) {
    int top = 0;
    for (int k = 1; k < 4; ++k) top = quad.corners[k].y < quad.corners[top].y ? k : top;
    // Every corner that shares the least y is a valid top.
    for (int k = 0; k < 4; ++k) {
      if (quad.corners[k].y != quad.corners[top].y) continue;
      const PixelSet expected = coverage({quad.corners[0], quad.corners[1], quad.corners[2], quad.corners[3]});
      canvas.fillAll(0);
      fillQuadFromTop(quad.corners, k, kInk, drawTarget.pixels);
      PixelSet covered;
      for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
          if (canvas.at(x, y) == kInk) covered.insert({x, y});
      EXPECT_EQ(covered, expected) << "corner 0 at " << quad.corners[0].x << "," << quad.corners[0].y << " top " << k;
      EXPECT_EQ(canvas.countOf(0) + canvas.countOf(kInk), 32 * 32);
    }
  }
}

}  // namespace
