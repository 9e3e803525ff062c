// The queued quad rows against fillQuadFromTop: turned squares of every size the trees
// draw and larger, flat edges, quads too wide or too tall for the rows, overlapping
// quads in many colours (so the order shows) and more rows than the queue holds at once,
// in every row layout.
#include "effects/feedback/quad_rows.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "effects/feedback/square_tree.hpp"
#include "platform/processor_features.hpp"
#include "tests/effects/feedback/pixel_buffer.hpp"

namespace {

struct Quad {
  PolyVertex corners[4];
  int top;
  std::uint32_t colour;
};

// A square of the given size and angle centred at (x, y), with its topmost corner.
Quad turnedSquare(float x, float y, float size, float angle, std::uint32_t colour) {
  Square square(x, y, size, colour);
  square.rotate(angle);
  Quad quad{};
  for (int k = 0; k < 4; ++k) quad.corners[k] = square.corners[k];
  quad.top = 0;
  for (int k = 1; k < 4; ++k) {
    if (square.corners[k].y < square.corners[quad.top].y) quad.top = k;
  }
  quad.colour = colour;
  return quad;
}

// A fixed pseudo-random sequence in [0, 1).
struct Sequence {
  std::uint32_t state;
  float next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
  }
};

std::vector<std::uint32_t> drawnOneByOne(const std::vector<Quad>& quads, RowOrder order) {
  PixelBuffer canvas(320, 200, order, 0x5A5A5A5Au);
  drawTarget = {canvas.top, canvas.pitch, canvas.width, canvas.height};
  for (const Quad& quad : quads) fillQuadFromTop(quad.corners, quad.top, quad.colour, canvas.top);
  return canvas.picture();
}

std::vector<std::uint32_t> drawnQueued(const std::vector<Quad>& quads, RowOrder order) {
  PixelBuffer canvas(320, 200, order, 0x5A5A5A5Au);
  drawTarget = {canvas.top, canvas.pitch, canvas.width, canvas.height};
  EXPECT_TRUE(quad_rows::available());
  for (const Quad& quad : quads) quad_rows::add(quad.corners, quad.top, quad.colour);
  quad_rows::draw();
  return canvas.picture();
}

class QuadRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!processor::hasAvx512()) GTEST_SKIP() << "the rows are queued only with AVX-512";
  }
};

TEST_F(QuadRowsTest, QueuedQuadsDrawWhatFillQuadFromTopDraws) {
  struct Case {
    const char* what;
    std::vector<Quad> quads;
  };
  std::vector<Case> cases;
  Sequence random{12345};
  auto randomSquares = [&](int count, float smallest, float largest) {
    std::vector<Quad> quads;
    for (int i = 0; i < count; ++i) {
      const float size = smallest + (largest - smallest) * random.next();
      const float margin = size * 0.75f + 1.0f;
      const float x = margin + (320.0f - 2.0f * margin) * random.next();
      const float y = margin + (200.0f - 2.0f * margin) * random.next();
      quads.push_back(turnedSquare(x, y, size, 40.0f * random.next(), 0x00102030u + static_cast<std::uint32_t>(i)));
    }
    return quads;
  };
  cases.push_back({"the trees' sizes, overlapping", randomSquares(3000, 3.0f, 20.0f)});
  cases.push_back({"rows over 16 pixels", randomSquares(300, 18.0f, 22.6f)});
  cases.push_back({"rows over 32 pixels, drawn directly", randomSquares(60, 30.0f, 60.0f)});
  cases.push_back({"more rows than one quad may queue", {turnedSquare(160.0f, 100.0f, 190.0f, 0.01f, 7u)}});
  std::vector<Quad> upright;
  for (int i = 0; i < 40; ++i) {
    // Flat top and bottom edges, on and off whole rows and columns.
    upright.push_back(turnedSquare(20.0f + 7.25f * static_cast<float>(i), 30.0f + 0.5f * static_cast<float>(i), 3.0f + 0.37f * static_cast<float>(i), 0.0f,
                                   0x00A00000u + static_cast<std::uint32_t>(i)));
  }
  cases.push_back({"flat edges", upright});
  std::vector<Quad> mixed = randomSquares(50, 3.0f, 14.0f);
  const std::vector<Quad> wide = randomSquares(10, 33.0f, 40.0f);
  for (std::size_t i = 0; i < wide.size(); ++i) mixed.insert(mixed.begin() + static_cast<std::ptrdiff_t>(i * 5), wide[i]);
  cases.push_back({"wide quads between small ones keep their place", mixed});

  for (const Case& c : cases) {
    for (RowOrder order : {RowOrder::TopDown, RowOrder::TopDownWithGap, RowOrder::BottomUp}) {
      EXPECT_EQ(drawnQueued(c.quads, order), drawnOneByOne(c.quads, order)) << c.what << ", " << rowOrderName(order);
    }
  }
}

}  // namespace
