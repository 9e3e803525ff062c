// Square trees drawn by blocks of levels, at every vector level that has them, against
// the node-by-node walk, which fills every node with fillQuadFromTop: trees of one block
// and of many, inside the canvas and across its edges, squares on and off whole rows and
// columns, rows over 16 pixels, every row layout, trees one after another that share
// their levels or do not, and a canvas so wide that the rows cannot hold its right-hand
// squares.
#include "effects/feedback/tree_rows.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "effects/feedback/square_tree.hpp"
#include "platform/processor_features.hpp"
#include "tests/effects/feedback/pixel_buffer.hpp"

namespace {

struct Tree {
  float x, y, size, angle;
  std::uint32_t colour;
  int corner;
};

// A fixed pseudo-random sequence in [0, 1).
struct Sequence {
  std::uint32_t state;
  float next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
  }
};

// The trees drawn one after another onto noise, with the vector level capped at `level`.
std::vector<std::uint32_t> drawn(const std::vector<Tree>& trees, int width, int height, RowOrder order,
                                 processor::VectorLevel level) {
  processor::capVectorLevel(level);
  PixelBuffer canvas(width, height, order);
  std::uint32_t noise = 77u;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      canvas.at(x, y) = noise;
    }
  }
  drawTarget = {canvas.top, canvas.pitch, canvas.width, canvas.height};
  // With AVX2 alone, blocks are drawn on canvases narrower than 32768 pixels.
  const bool blocks =
      level == processor::VectorLevel::Avx512 || (level == processor::VectorLevel::Avx2 && width < 32768);
  EXPECT_EQ(tree_rows::available(), blocks);
  for (const Tree& tree : trees) drawSquareTree(tree.x, tree.y, tree.size, tree.angle, tree.colour, tree.corner);
  processor::capVectorLevel(processor::VectorLevel::Avx512);
  return canvas.picture();
}

// The levels above the baseline that this processor can run.
std::vector<processor::VectorLevel> widerLevels() {
  std::vector<processor::VectorLevel> levels;
  for (processor::VectorLevel level : {processor::VectorLevel::Avx2, processor::VectorLevel::Avx512}) {
    if (static_cast<int>(level) <= static_cast<int>(processor::detectedVectorLevel())) levels.push_back(level);
  }
  return levels;
}

class TreeRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (widerLevels().empty()) GTEST_SKIP() << "trees are drawn by blocks only with AVX2 or AVX-512";
  }
  void TearDown() override { processor::capVectorLevel(processor::VectorLevel::Avx512); }
};

TEST_F(TreeRowsTest, BlocksDrawWhatTheNodeByNodeWalkDraws) {
  struct Case {
    const char* what;
    int width, height;
    std::vector<Tree> trees;
  };
  std::vector<Case> cases;
  Sequence random{2024};
  auto randomTrees = [&](int count, float smallest, float largest, float spreadX, float spreadY) {
    std::vector<Tree> trees;
    for (int i = 0; i < count; ++i) {
      const float size = smallest + (largest - smallest) * random.next();
      trees.push_back({spreadX * random.next(), spreadY * random.next(), size, 20.0f * random.next() - 10.0f,
                       0x00406080u + static_cast<std::uint32_t>(i) * 0x01030507u, i % 4});
    }
    return trees;
  };
  // The running effect: four trees from the corners of a turned central square, all
  // with the same root size and angle, pose after pose.
  std::vector<Tree> frames;
  for (int pose = 0; pose < 12; ++pose) {
    const float angle = 0.37f * static_cast<float>(pose);
    Square central(160.0f, 100.0f, 50.0f, 0);
    central.rotate(angle);
    for (int k = 0; k < 4; ++k) {
      frames.push_back({central.corners[k].x, central.corners[k].y, 50.0f, static_cast<float>(angle * 1.11),
                        0x00381EE4u + static_cast<std::uint32_t>(k) * 0x00102030u, k});
    }
  }
  cases.push_back({"the running effect's trees", 320, 200, frames});
  cases.push_back({"one block, across every edge", 320, 200, randomTrees(40, 3.0f, 60.0f, 340.0f, 220.0f)});
  cases.push_back({"several blocks a tree", 320, 200, randomTrees(6, 100.0f, 400.0f, 320.0f, 200.0f)});
  cases.push_back({"rows over 16 pixels", 320, 200, randomTrees(40, 17.0f, 19.99f, 320.0f, 200.0f)});
  std::vector<Tree> upright;
  for (int i = 0; i < 24; ++i) {
    // Flat edges, on and off whole rows and columns, and quarter turns.
    const float angle = (i % 3 == 0) ? 0.0f : static_cast<float>(std::numbers::pi / 2 * (i % 3));
    upright.push_back({20.0f + 12.25f * static_cast<float>(i), 40.0f + 5.5f * static_cast<float>(i % 20),
                       10.0f + 0.5f * static_cast<float>(i), angle, 0x00A00000u + static_cast<std::uint32_t>(i),
                       i % 4});
  }
  cases.push_back({"flat edges", 320, 200, upright});
  cases.push_back({"a small canvas", 37, 23, randomTrees(30, 3.0f, 30.0f, 40.0f, 26.0f)});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  cases.push_back({"angles and places that are not numbers",
                   320,
                   200,
                   {{160.0f, 100.0f, 50.0f, nan, 1u, 0},
                    {nan, 100.0f, 50.0f, 0.5f, 2u, 1},
                    {160.0f, 100.0f, 50.0f, 1e30f, 3u, 2},
                    {160.0f, 100.0f, 50.0f, std::numeric_limits<float>::infinity(), 4u, 3}}});
  // Beyond x = 32768 a 16.16 position leaves the 32-bit range: with AVX-512 those
  // squares are filled by fillQuadFromTop, between squares whose rows are stored.
  cases.push_back(
      {"a canvas wider than 16.16 positions reach", 40000, 24, randomTrees(40, 3.0f, 19.0f, 40000.0f, 24.0f)});

  for (const Case& c : cases) {
    for (RowOrder order : {RowOrder::TopDown, RowOrder::TopDownWithGap, RowOrder::BottomUp}) {
      const std::vector<std::uint32_t> expected =
          drawn(c.trees, c.width, c.height, order, processor::VectorLevel::Baseline);
      for (processor::VectorLevel level : widerLevels()) {
        EXPECT_TRUE(drawn(c.trees, c.width, c.height, order, level) == expected)
            << c.what << ", " << rowOrderName(order) << ", "
            << (level == processor::VectorLevel::Avx2 ? "AVX2" : "AVX-512");
      }
    }
  }
}

}  // namespace
