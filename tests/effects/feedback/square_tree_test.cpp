// Squares and square trees: corner placement, the all-or-nothing bounds test, which
// nodes are built and drawn, where the children grow and how the colour darkens.
#include "effects/feedback/square_tree.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "tests/effects/feedback/pixel_buffer.hpp"

namespace {

constexpr std::uint32_t kRoot = 0x00808080u;
constexpr std::uint32_t kStep = 0x102010u;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

class SquareTest : public ::testing::Test {
 protected:
  void SetUp() override { drawTarget = {canvas.top, canvas.pitch, canvas.width, canvas.height}; }
  PixelBuffer canvas{320, 200};
};

TEST_F(SquareTest, CornersRunCounterClockwiseFromTheTopLeft) {
  Square square(160.0f, 100.0f, 50.0f, 0);
  square.rotate(0.0f);
  const float expected[4][2] = {{135, 75}, {135, 125}, {185, 125}, {185, 75}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(square.corners[i].x, expected[i][0]) << "corner " << i;
    EXPECT_FLOAT_EQ(square.corners[i].y, expected[i][1]) << "corner " << i;
  }
  // A quarter turn moves each corner onto the place of the one after it.
  square.rotate(static_cast<float>(std::numbers::pi / 2));
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(square.corners[i].x, expected[(i + 1) % 4][0], 1e-4f) << "corner " << i;
    EXPECT_NEAR(square.corners[i].y, expected[(i + 1) % 4][1], 1e-4f) << "corner " << i;
  }
}

TEST_F(SquareTest, DrawFillsTheSquareAtEveryAngle) {
  Square upright(100.0f, 100.0f, 10.0f, kRoot);
  upright.rotate(0.0f);
  upright.draw(canvas.top);
  EXPECT_EQ(canvas.countOf(kRoot), 100);
  for (int y = 90; y < 110; ++y)
    for (int x = 90; x < 110; ++x)
      EXPECT_EQ(canvas.at(x, y) == kRoot, x >= 95 && x <= 104 && y >= 95 && y <= 104) << x << "," << y;

  // Turned squares keep about size x size pixels; a wrong corner order would draw none.
  for (float angle : {0.3f, 1.0f, 2.0f, 3.0f, -0.7f, 10.0f}) {
    canvas.fillAll(0);
    Square turned(160.5f, 99.25f, 30.0f, kRoot);
    turned.rotate(angle);
    turned.draw(canvas.top);
    EXPECT_NEAR(canvas.countOf(kRoot), 900, 60) << "angle " << angle;
  }
}

TEST_F(SquareTest, DrawsOnlyWhenEveryCornerIsInside) {
  struct Case {
    float x, y;
    bool drawn;
  };
  const Case cases[] = {
      {314.0f, 100.0f, true},   // corner 2 exactly on the last column
      {4.99f, 100.0f, false},   // corner 0 at x = -0.01
      {5.0f, 5.0f, true},       // corner 0 exactly at the origin
      {100.0f, 194.0f, true},   // bottom corners exactly on the last row
      {100.0f, 194.01f, false},
      {314.01f, 100.0f, false},
      {100.0f, 4.99f, false},
      {kNaN, 100.0f, false},
      {100.0f, kNaN, false},
      {kInfinity, 100.0f, false},
  };
  for (const Case& c : cases) {
    canvas.fillAll(0);
    Square square(c.x, c.y, 10.0f, kRoot);
    square.rotate(0.0f);
    square.draw(canvas.top);
    EXPECT_EQ(canvas.countOf(kRoot) > 0, c.drawn) << c.x << "," << c.y;
  }
}

TEST_F(SquareTest, SizeDecidesWhetherANodeIsBuiltAndDrawn) {
  struct Case {
    float size;
    bool nodeDrawn;
    bool childrenDrawn;
  };
  const Case cases[] = {
      {20.0f, false, true},  // built but too big to draw; its children are drawn
      {19.9f, true, true},
      {3.0f, true, false},   // the smallest node; its children would be below 3
      {2.99f, false, false},
      {kNaN, false, false},
      {kInfinity, false, false},
      {-5.0f, false, false},
  };
  for (const Case& c : cases) {
    canvas.fillAll(0);
    drawSquareTree(160.0f, 100.0f, c.size, 0.0f, kRoot, 0);
    // The children sit on the corners and do not reach the node's centre.
    EXPECT_EQ(canvas.at(160, 100) == kRoot, c.nodeDrawn) << "size " << c.size;
    EXPECT_EQ(canvas.countOf(kRoot - kStep) > 0, c.childrenDrawn) << "size " << c.size;
  }
}

TEST_F(SquareTest, ColourDarkensByWrappingTheWholeWord) {
  // Root 19 draws levels 0 (19), 1 (12.35), 2 (8.03), 3 (5.2) and 4 (3.4).
  drawSquareTree(160.0f, 100.0f, 19.0f, 0.0f, 0x001E381Eu, 1);
  EXPECT_GT(canvas.countOf(0x001E381Eu), 0);
  EXPECT_GT(canvas.countOf(0x000E180Eu), 0);
  EXPECT_GT(canvas.countOf(0xFFFDF7FEu), 0);
  EXPECT_GT(canvas.countOf(0xFFEDD7EEu), 0);
}

TEST_F(SquareTest, ChildrenGrowOnTheNamedCornerAndTheNext) {
  // At angle 0 with size 19.9 the corners are 9.95 from the centre on each axis; a
  // child covers the pixel nearest its corner and nothing else reaches there.
  const int offsets[4][2] = {{-10, -10}, {-10, 9}, {9, 9}, {9, -10}};
  for (int k = 0; k < 4; ++k) {
    canvas.fillAll(0);
    drawSquareTree(160.0f, 100.0f, 19.9f, 0.0f, kRoot, k);
    for (int corner = 0; corner < 4; ++corner) {
      const bool expected = corner == k || corner == (k + 1) % 4;
      const std::uint32_t pixel = canvas.at(160 + offsets[corner][0], 100 + offsets[corner][1]);
      EXPECT_EQ(pixel == kRoot - kStep, expected) << "k " << k << " corner " << corner;
    }
  }
  canvas.fillAll(0);
  drawSquareTree(160.0f, 100.0f, 19.9f, 0.0f, kRoot, 4);
  EXPECT_EQ(canvas.countOf(0), 320 * 200);
}

TEST_F(SquareTest, NodeOutsideIsSkippedButItsChildrenAreStillDrawn) {
  // Corner 0 of the root lies at x = -4.96; its children on corners 2 and 3 lie inside.
  drawSquareTree(4.99f, 100.0f, 19.9f, 0.0f, kRoot, 2);
  EXPECT_EQ(canvas.countOf(kRoot), 0);
  EXPECT_EQ(canvas.at(15, 109), kRoot - kStep);
  EXPECT_EQ(canvas.at(15, 90), kRoot - kStep);
}

// The tree drawn node by node with Square::rotate and Square::draw, the general path.
void drawTreeNodeByNode(float x, float y, float size, float angle, std::uint32_t colour, int corner) {
  if (!(size >= 3.0f) || std::isinf(size) || corner < 0 || corner > 3) return;
  Square node(x, y, size, colour);
  node.rotate(angle);
  if (size < 20.0f) node.draw(drawTarget.pixels);
  const auto childSize = static_cast<float>(size * 0.65);
  const auto childAngle = static_cast<float>(angle * 1.11);
  const int next = (corner + 1) % 4;
  const PolyVertex first = node.corners[corner];
  const PolyVertex second = node.corners[next];
  drawTreeNodeByNode(first.x, first.y, childSize, childAngle, colour - kStep, corner);
  drawTreeNodeByNode(second.x, second.y, childSize, childAngle, colour - kStep, next);
}

// Whole trees against the node-by-node drawing, on a canvas of noise: trees inside,
// across every canvas edge (whole subtrees outside, nodes with single corners just
// outside), at angles that put corners of a level level with each other, and at
// angles and positions that are not numbers.
TEST_F(SquareTest, TreesMatchTheirNodesDrawnOneByOne) {
  struct Case {
    float x, y, size, angle;
  };
  std::vector<Case> cases = {
      {160.0f, 100.0f, 50.0f, 0.0f},
      {160.0f, 100.0f, 50.0f, static_cast<float>(std::numbers::pi / 2)},
      {160.0f, 100.0f, 50.0f, static_cast<float>(std::numbers::pi / 4)},
      {3.0f, 100.0f, 50.0f, 0.3f},
      {316.0f, 100.0f, 50.0f, 2.0f},
      {160.0f, 2.0f, 50.0f, 4.0f},
      {160.0f, 198.0f, 50.0f, -1.3f},
      {0.0f, 0.0f, 19.0f, 0.0f},
      // Roots of size 10 with corners exactly on, and just beyond, each canvas edge.
      {5.0f, 100.0f, 10.0f, 0.0f},
      {4.999f, 100.0f, 10.0f, 0.0f},
      {314.0f, 100.0f, 10.0f, 0.0f},
      {314.001f, 100.0f, 10.0f, 0.0f},
      {100.0f, 5.0f, 10.0f, 0.0f},
      {100.0f, 4.999f, 10.0f, 0.0f},
      {100.0f, 194.0f, 10.0f, 0.0f},
      {100.0f, 194.001f, 10.0f, 0.0f},
      {319.0f, 199.0f, 19.0f, 0.0f},
      {160.0f, 100.0f, 50.0f, kNaN},
      {160.0f, 100.0f, 50.0f, kInfinity},
      {kNaN, 100.0f, 50.0f, 0.5f},
      {160.0f, 100.0f, 50.0f, 1e30f},
  };
  for (int i = 0; i < 40; ++i) {
    cases.push_back({static_cast<float>(i * 37 % 320), static_cast<float>(i * 53 % 200), 50.0f, i * 0.61f});
  }
  PixelBuffer expected(320, 200);
  for (const Case& c : cases) {
    for (int corner = 0; corner < 4; ++corner) {
      std::uint32_t noise = 99u;
      for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
          noise = noise * 1664525u + 1013904223u;
          canvas.at(x, y) = noise;
          expected.at(x, y) = noise;
        }
      }
      drawSquareTree(c.x, c.y, c.size, c.angle, kRoot, corner);
      drawTarget = {expected.top, expected.pitch, expected.width, expected.height};
      drawTreeNodeByNode(c.x, c.y, c.size, c.angle, kRoot, corner);
      drawTarget = {canvas.top, canvas.pitch, canvas.width, canvas.height};
      EXPECT_TRUE(canvas.picture() == expected.picture())
          << "tree at " << c.x << "," << c.y << " angle " << c.angle << " corner " << corner;
    }
  }
}

}  // namespace
