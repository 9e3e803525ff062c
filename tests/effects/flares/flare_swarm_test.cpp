// Tests of the Lorenz swarm: scattering, the Euler step, the view transform, depth
// culling and projection of flares, the orbiting eye, and the frame pass.
#include "effects/flares/flare_swarm.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "effects/flares/additive_sprite.hpp"
#include "effects/flares/flares.hpp"
#include "platform/clock.hpp"
#include "platform/surface.hpp"
#include "tests/effects/flares/sprite_test_surfaces.hpp"

using namespace flares_test;

namespace {

// The point the reference camera looks at. The reference frames can match the frame pass pixel for
// pixel only while both aim at this same point.
const Vector3 kLookAt{25.0f, 5.6f, -1.695f};

// Exact comparisons on purpose: each fraction is worked out in double and narrowed once, so a
// member rounded along another route would fail here.
TEST(FlareSwarm, StartsWithTheLorenzConstantsAsFloats) {
  const FlareSwarm swarm;
  EXPECT_EQ(swarm.count, 50);
  EXPECT_EQ(swarm.sigma, 14.0f);
  EXPECT_EQ(swarm.rho, 24.0f);
  EXPECT_EQ(swarm.beta, static_cast<float>(4.0 / 3.0));
  EXPECT_EQ(swarm.dt, static_cast<float>(2.0 / 275.0));
}

// Records what the generator yields from seed 7, reseeds, and lets scatter() consume the same
// sequence. Draw 3 * i + axis has to end up in that axis of particle i, so drawing all the x
// values first would fail.
TEST(FlareSwarm, ScatterTakesThreeDrawsPerParticleInOrderOnTheGrid) {
  std::srand(7);
  std::vector<int> draws;
  // 50 particles times 3 axes take 150 draws; the extra one shows where the generator stands
  // afterwards.
  for (int i = 0; i < 151; ++i) draws.push_back(std::rand());
  std::srand(7);
  FlareSwarm swarm;
  ASSERT_TRUE(swarm.allocate());

  swarm.scatter();

  for (int i = 0; i < 50; ++i) {
    const Vector3& p = swarm.particles[i].position;
    const float coordinates[3] = {p.x, p.y, p.z};
    for (int axis = 0; axis < 3; ++axis) {
      const float value = coordinates[axis];
      EXPECT_GE(value, -1.0f);
      EXPECT_LE(value, 0.9998f + 1e-6f);
      // The remainder 0..9999 maps to -1..0.9998 in steps of 0.0002. A draw of 12345 leaves 2345,
      // and 2345 / 5000 - 1 = -0.531.
      EXPECT_NEAR(value, (draws[static_cast<std::size_t>(3 * i + axis)] % 10000) / 5000.0 - 1.0, 1e-6)
          << "particle " << i << " axis " << axis;
    }
  }
  // The next number must be the 151st, which proves that allocate() and scatter() together used
  // exactly 150 draws.
  EXPECT_EQ(std::rand(), draws[150]);
}

// A start position and where one step of dt should take it.
struct StepCase {
  const char* name;
  Vector3 from;
  Vector3 to;
};

class LorenzStepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(LorenzStepTest, OneEulerStepFromTheOldValues) {
  FlareSwarm swarm;
  ASSERT_TRUE(swarm.allocate());
  for (int i = 0; i < swarm.count; ++i) swarm.particles[i].position = GetParam().from;

  swarm.step();

  // The first and last particles are enough to catch a loop that stops short of the count.
  for (int i : {0, 49}) {
    const Vector3& p = swarm.particles[i].position;
    EXPECT_NEAR(p.x, GetParam().to.x, 1e-5);
    EXPECT_NEAR(p.y, GetParam().to.y, 1e-5);
    EXPECT_NEAR(p.z, GetParam().to.z, 1e-5);
  }
}

// dt = 2/275. From (1, 1, 1): dx = 0, dy = 22, dz = -1/3. From (1, 2, 3): dx = 14,
// dy = 24 - 2 - 3 = 19, dz = 2 - 4 = -2; a step that used the new x in dy would miss.
INSTANTIATE_TEST_SUITE_P(Points, LorenzStepTest,
                         ::testing::Values(StepCase{"AllOnes", {1, 1, 1}, {1.0f, 1.16f, 0.9975758f}},
                                           StepCase{"OneTwoThree", {1, 2, 3}, {1.1018182f, 2.1381818f, 2.9854545f}},
                                           StepCase{"FixedPointAtOrigin", {0, 0, 0}, {0, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The camera sits at the origin looking along +z, so depth passes through unchanged and the
// expected values can be read off the positions.
TEST(FlareSwarm, ToViewAddsTheOffsetAndAppliesTheCamera) {
  FlareSwarm swarm;
  swarm.count = 2;
  ASSERT_TRUE(swarm.allocate());
  swarm.particles[0].position = {1.0f, 0.0f, 5.0f};
  swarm.particles[1].position = {0.0f, 2.0f, 3.0f};
  swarm.offset = {0.0f, 0.0f, 2.0f};
  ViewCamera camera;
  camera.set({0, 0, 0}, {0, 0, 5}, 0.0f);
  // The matrix has to be built after set() and before toView(), which transforms by it.
  camera.buildMatrix();

  swarm.toView(camera);

  // Looking down +z from the origin, view x points along -x.
  EXPECT_NEAR(swarm.particles[0].view.x, -1.0f, 1e-6);
  EXPECT_NEAR(swarm.particles[0].view.y, 0.0f, 1e-6);
  // 5 from the position plus 2 from the offset; without the offset the depth would stay 5.
  EXPECT_NEAR(swarm.particles[0].view.z, 7.0f, 1e-6);
  EXPECT_NEAR(swarm.particles[1].view.x, 0.0f, 1e-6);
  EXPECT_NEAR(swarm.particles[1].view.y, 2.0f, 1e-6);
  EXPECT_NEAR(swarm.particles[1].view.z, 5.0f, 1e-6);
}

// One flare of a 20 x 20 picture drawn from a given view position onto a cleared
// 320 x 200 target; reports the box of lit pixels.
class DrawFlaresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(target.createBlank(nullptr, 320, 200, Format::ARGB8888, kConsoleLayout));
    ASSERT_TRUE(picture.createBlank(nullptr, 20, 20, Format::ARGB8888, kConsoleLayout));
    // Nonzero in every colour byte, so a drawn pixel differs from the cleared target and counts as
    // lit.
    fill(picture, 0x00404040u);
    swarm.count = 1;
    ASSERT_TRUE(swarm.allocate());
  }

  using Lit = PixelBox;
  // Writes the view position directly, bypassing step() and toView(), so a test controls the depth
  // exactly. The target is cleared on each call, so boxes from earlier calls never add up.
  Lit drawFrom(const Vector3& view) {
    fill(target, 0);
    swarm.particles[0].view = view;
    AdditiveSprite sprite;
    sprite.init(picture, table.data());
    swarm.drawFlares(sprite, target);
    return boxOfMarked(target, [&](int x, int y) { return pixelAt(target, x, y) != 0; });
  }

  // Sprites are given a raw pointer into this table, so it lives as long as the fixture.
  std::vector<std::uint8_t> table = saturationTable();
  Surface target;
  Surface picture;
  FlareSwarm swarm;
};

struct DepthCase {
  const char* name;
  float depth;
  int side;  // box side in pixels, 0 when not drawn
};

class FlareDepthTest : public DrawFlaresTest, public ::testing::WithParamInterface<DepthCase> {};

// Comparing the count with side squared demands a solid box, not just the right outline. The edges
// are checked only when something is drawn, because an empty box reports -1 for them.
TEST_P(FlareDepthTest, ScaleIsTenOverDepthWithinTheDrawnRange) {
  const Lit lit = drawFrom({0.0f, 0.0f, GetParam().depth});
  EXPECT_EQ(lit.count, GetParam().side * GetParam().side);
  if (GetParam().side > 0) {
    EXPECT_EQ(lit.lastColumn - lit.firstColumn + 1, GetParam().side);
    EXPECT_EQ(lit.firstColumn, 160 - GetParam().side / 2);
  }
}

// Scale 2.94 is drawn and 3.33 is not, so the upper limit lies between them. The NaN case matters
// because every ordered comparison with NaN is false: a test that only rejects depths below a
// bound would let it through.
INSTANTIATE_TEST_SUITE_P(Depths, FlareDepthTest,
                         ::testing::Values(DepthCase{"OnePassesDepthButScaleTenFails", 1.0f, 0},
                                           DepthCase{"ThreeGivesScaleOverThree", 3.0f, 0},
                                           DepthCase{"ThreePointFourDrawnAtScale2_94", 3.4f, 58},  // trunc(20 x 2.94)
                                           DepthCase{"FiveDrawnAtScaleTwo", 5.0f, 40},
                                           DepthCase{"NearerThanOne", 0.5f, 0},
                                           DepthCase{"BehindTheEye", -5.0f, 0},
                                           DepthCase{"NotANumber", std::nanf(""), 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawFlaresTest, ProjectsThirtyFiveOverDepthAboutTheCentre) {
  // Depth 5: k = 7, scale 2, box 40 x 40. View (10, 4) lands at (230, 128), y downward.
  const Lit lit = drawFrom({10.0f, 4.0f, 5.0f});
  // The 40-pixel box starts half its side before the centre, 230 - 20 = 210, and ends at 210 + 39
  // = 249. Rows follow the same way from 128.
  EXPECT_EQ(lit.firstColumn, 210);
  EXPECT_EQ(lit.lastColumn, 249);
  EXPECT_EQ(lit.firstRow, 108);
  EXPECT_EQ(lit.lastRow, 147);
}

// The expected rows are those left after clipping to the target, so a box starting at -25 reports
// 0.
struct RowCase {
  const char* name;
  float viewY;  // at depth 5 the centre row is 100 + 7 x viewY
  int firstRow, lastRow;
};

class FlareRowTest : public DrawFlaresTest, public ::testing::WithParamInterface<RowCase> {};

// Flooring -5.7 to -6 would end the box at row 13 instead of 14, and rounding 99.9 to 100 would
// give rows 80..119. Only truncation satisfies both cases.
TEST_P(FlareRowTest, CentreRowIsTruncatedTowardZero) {
  const Lit lit = drawFrom({0.0f, GetParam().viewY, 5.0f});
  EXPECT_EQ(lit.firstRow, GetParam().firstRow);
  EXPECT_EQ(lit.lastRow, GetParam().lastRow);
}

// Centre -5.7 is drawn at -5 (box rows -25..14), 99.9 at 99 (rows 79..118).
INSTANTIATE_TEST_SUITE_P(Rows, FlareRowTest,
                         ::testing::Values(RowCase{"MinusFivePointSeven", -15.1f, 0, 14},
                                           RowCase{"NinetyNinePointNine", -0.1f / 7.0f, 79, 118}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OrbitingEye, StartsAboveAndCirclesInThePlaneXMinus14) {
  const Vector3 start = orbitingEye(0.0);
  EXPECT_EQ(start.x, -14.0f);
  EXPECT_FLOAT_EQ(start.y, 14.3f);
  EXPECT_FLOAT_EQ(start.z, 14.21f);

  // The angle is seconds / 70 radians, so this time is a quarter turn. It takes (y, z) to (-z, y);
  // turning the other way would flip both signs.
  const Vector3 quarter = orbitingEye(70.0 * std::numbers::pi / 2.0);
  EXPECT_EQ(quarter.x, -14.0f);
  EXPECT_NEAR(quarter.y, -14.21f, 1e-5);
  EXPECT_NEAR(quarter.z, 14.3f, 1e-5);
}

// The frame pass against its parts put together by hand on a swarm scattered from
// the same random sequence.
class FlareFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(target.createBlank(nullptr, 320, 200, Format::ARGB8888, kConsoleLayout));
    ASSERT_TRUE(expected.createBlank(nullptr, 320, 200, Format::ARGB8888, kConsoleLayout));
    ASSERT_TRUE(picture.createBlank(nullptr, 16, 16, Format::ARGB8888, kBottomUp));
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // Falls off in a diamond shape from 240 at the four middle pixels, where the sum is 2, to
        // 30 at the corners, where it is 30.
        const int glow = 255 - 15 * (std::abs(2 * x - 15) + std::abs(2 * y - 15)) / 2;
        pixelAt(picture, x, y) = glow > 0 ? static_cast<std::uint32_t>(glow * 0x010101) : 0u;
      }
    // The same seed goes before each scatter, so the swarm behind the frame pass and the reference
    // start at identical positions. Creating it again for every test also keeps steps taken by an
    // earlier test from carrying over.
    std::srand(11);
    createFlareSwarm();
    std::srand(11);
    ASSERT_TRUE(reference.allocate());
    reference.scatter();
  }

  // Each call advances the reference by one step, so call it exactly once per accepted frame or
  // the two swarms drift apart.
  void drawReference(double seconds) {
    fill(expected, 0);
    reference.step();
    ViewCamera camera;
    camera.set(orbitingEye(seconds), kLookAt, 0.0f);
    camera.buildMatrix();
    reference.toView(camera);
    AdditiveSprite sprite;
    sprite.init(picture, table.data());
    reference.drawFlares(sprite, expected);
  }

  std::vector<std::uint8_t> table = saturationTable();
  Surface target;
  Surface expected;
  Surface picture;
  FlareSwarm reference;
};

int litPixels(Surface& surface) {
  int lit = 0;
  for (std::uint32_t pixel : snapshot(surface)) lit += pixel != 0;
  return lit;
}

// Both passes use the same time, so the second can match only if the frame pass moved its swarm by
// one step per call.
TEST_F(FlareFrameTest, StepsOnceThenDrawsFromTheOrbitingEye) {
  for (int pass = 0; pass < 2; ++pass) {
    fill(target, 0);
    ASSERT_EQ(drawFlareFrameAt(target, picture, table.data(), 100.0), 0);
    drawReference(100.0);
    EXPECT_EQ(snapshot(target), snapshot(expected)) << "pass " << pass;
  }
  // Guards against two blank pictures comparing equal.
  EXPECT_GT(litPixels(target), 50);
}

// Each call has one bad argument. The accepted frame that follows must equal the reference after
// its first step, which fails if a refusal had already moved the swarm.
TEST_F(FlareFrameTest, RefusalsDrawNothingAndLeaveTheSwarmWhereItWas) {
  Surface invalid;
  fill(target, 0x00010203u);
  const auto before = snapshot(target);
  EXPECT_EQ(drawFlareFrameAt(target, picture, nullptr, 5.0), 1);
  EXPECT_EQ(drawFlareFrameAt(target, invalid, table.data(), 5.0), 1);
  EXPECT_EQ(drawFlareFrameAt(invalid, picture, table.data(), 5.0), 1);
  EXPECT_EQ(drawFlareFrame(target, picture, nullptr), 1);
  EXPECT_EQ(snapshot(target), before);

  fill(target, 0);
  ASSERT_EQ(drawFlareFrameAt(target, picture, table.data(), 5.0), 0);
  drawReference(5.0);
  EXPECT_EQ(snapshot(target), snapshot(expected));
}

TEST_F(FlareFrameTest, ReadsTheClockForTheEye) {
  // A fixed time makes the eye's position repeatable, at 37 / 70 radians along the orbit.
  setClockSource([] { return 37.0; });
  fill(target, 0);
  ASSERT_EQ(drawFlareFrame(target, picture, table.data()), 0);
  setClockSource(nullptr);
  drawReference(37.0);
  EXPECT_EQ(snapshot(target), snapshot(expected));

  // The angle matters: the same step seen from the start of the orbit differs.
  FlareSwarm sameStep;
  std::srand(11);
  ASSERT_TRUE(sameStep.allocate());
  sameStep.scatter();
  // The old reference has already taken its step. A fresh one from the same seed takes that same
  // first step, leaving the eye as the only difference.
  reference = std::move(sameStep);
  drawReference(0.0);
  EXPECT_NE(snapshot(target), snapshot(expected));
}

}  // namespace
