// Tests that every vector level of the sprite's row loops gives the pixels of the
// in-order loops, and that whole draws give the same pixels at every level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "effects/flares/additive_sprite.hpp"
#include "effects/flares/flare_swarm.hpp"
#include "effects/flares/sprite_spans.hpp"
#include "platform/processor_features.hpp"
#include "platform/surface.hpp"
#include "tests/effects/flares/sprite_test_surfaces.hpp"

using namespace flares_test;
using processor::VectorLevel;

namespace {

// The levels this processor has, the baseline first.
std::vector<VectorLevel> availableLevels() {
  std::vector<VectorLevel> levels{VectorLevel::Baseline};
  for (VectorLevel level : {VectorLevel::Avx2, VectorLevel::Avx512})
    if (static_cast<int>(level) <= static_cast<int>(processor::detectedVectorLevel())) levels.push_back(level);
  return levels;
}

std::string levelName(VectorLevel level) {
  switch (level) {
    case VectorLevel::Baseline: return "baseline";
    case VectorLevel::Avx2: return "AVX2";
    case VectorLevel::Avx512: return "AVX-512";
  }
  return "?";
}

// Puts the ceiling back whatever the test does.
struct LevelCap {
  explicit LevelCap(VectorLevel level) { processor::capVectorLevel(level); }
  ~LevelCap() { processor::capVectorLevel(VectorLevel::Avx512); }
  LevelCap(const LevelCap&) = delete;
  LevelCap& operator=(const LevelCap&) = delete;
};

struct WordSource {
  std::uint32_t seed;
  std::uint32_t next() {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  }
  // Mostly ordinary colours, with the words the trimmed rules single out: black,
  // the white word, white with a fourth byte, and colours near saturation.
  std::uint32_t pixel() {
    const std::uint32_t pick = next() >> 28;
    switch (pick) {
      case 0: case 1: case 2: return 0;
      case 3: return 0x00FFFFFFu;
      case 4: return 0xFFFFFFFFu;
      case 5: return next() | 0x00F0F0F0u;
      default: return next();
    }
  }
};

void fillWords(Surface& surface, WordSource& words) {
  for (int y = 0; y < surface.height(); ++y)
    for (int x = 0; x < surface.width(); ++x) pixelAt(surface, x, y) = words.pixel();
}

// An entry for every index, unrelated to addition, so a loop that assumed the
// saturating table would be caught.
std::vector<std::uint8_t> scrambledTable() {
  std::vector<std::uint8_t> table(65536);
  for (std::uint32_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
  return table;
}

// The check that lets the blends add instead of looking up: true for the saturating
// table only, whichever byte of another differs, at every level.
TEST(TableSaturatesTest, EveryLevelTellsTheSaturatingTableFromAnyOther) {
  const std::vector<std::uint8_t> exact = saturationTable();
  for (const VectorLevel level : availableLevels()) {
    const LevelCap cap(level);
    EXPECT_TRUE(tableSaturates(exact.data())) << levelName(level);
    EXPECT_FALSE(tableSaturates(scrambledTable().data())) << levelName(level);
    for (const std::size_t entry : {std::size_t{0}, std::size_t{255}, std::size_t{0x8040}, std::size_t{65535}}) {
      std::vector<std::uint8_t> changed = exact;
      changed[entry] ^= 1;
      EXPECT_FALSE(tableSaturates(changed.data())) << levelName(level) << ", entry " << entry;
    }
  }
}

// Where a span lands on its target and which samples it takes.
struct SpanGeometry {
  int column0, row0, cols, rows;
  std::uint32_t srcX0, srcY0, stepX, stepY;
};

// The target's pixels after one span operation on a copy of start: an add when table
// is null, else a blend through it; by the in-order loops or by the vector level in
// force.
std::vector<std::uint32_t> afterSpan(Surface& picture, Surface& start, SurfaceLayout layout, const SpanGeometry& g,
                                     const std::uint8_t* table, bool inOrder) {
  Surface target;
  EXPECT_TRUE(target.createBlank(nullptr, start.width(), start.height(), Format::ARGB8888, layout));
  fillGaps(target);
  for (int y = 0; y < start.height(); ++y)
    for (int x = 0; x < start.width(); ++x) pixelAt(target, x, y) = pixelAt(start, x, y);
  SpriteSpan s;
  s.sourceTop = static_cast<const std::uint32_t*>(picture.lock());
  s.sourceRowStep = picture.pitch() / 4;
  s.sourceWidth = picture.width();
  s.targetFirst = &pixelAt(target, g.column0, g.row0);
  s.targetRowStep = target.pitch() / 4;
  s.cols = g.cols;
  s.rows = g.rows;
  s.srcX0 = g.srcX0;
  s.srcY0 = g.srcY0;
  s.stepX = g.stepX;
  s.stepY = g.stepY;
  if (table != nullptr)
    inOrder ? blendSpanThroughTableInOrder(s, table) : blendSpanThroughTable(s, table, tableSaturates(table));
  else
    inOrder ? addSpanSaturatedInOrder(s) : addSpanSaturated(s);
  EXPECT_TRUE(gapsIntact(target));
  return snapshot(target);
}

// The add and the blends through both tables at every level against the in-order
// loops; false at the first difference.
bool everyLevelMatchesInOrder(Surface& picture, Surface& start, SurfaceLayout layout, const SpanGeometry& g,
                              const std::string& context) {
  const std::vector<std::uint8_t> tables[2] = {saturationTable(), scrambledTable()};
  const std::uint8_t* const operations[3] = {nullptr, tables[0].data(), tables[1].data()};
  const char* const operationNames[3] = {"adding", "blending through the saturation table",
                                         "blending through another table"};
  for (const VectorLevel level : availableLevels()) {
    const LevelCap cap(level);
    for (int op = 0; op < 3; ++op) {
      if (afterSpan(picture, start, layout, g, operations[op], false) ==
          afterSpan(picture, start, layout, g, operations[op], true))
        continue;
      ADD_FAILURE() << operationNames[op] << " at " << levelName(level) << ": " << context;
      return false;
    }
  }
  return true;
}

struct SpanCase {
  const char* name;
  int pictureWidth, pictureHeight;
  SpanGeometry geometry;
};

// Spans over a 700 x 80 target; every sample falls inside the picture.
const SpanCase kSpanCases[] = {
    {"NaturalSizeFullVectors", 64, 64, {10, 5, 64, 64, 0, 0, 65536, 65536}},
    {"StretchedOddWidth", 64, 64, {3, 0, 157, 75, 0, 0, 26715, 55924}},
    {"ShrunkOddWidth", 64, 64, {1, 2, 37, 23, 0, 0, 113359, 182361}},
    {"TrimmedStartOffsets", 64, 64, {0, 0, 45, 40, 1234567, 901234, 43690, 43690}},
    {"NarrowPicture", 5, 7, {20, 10, 19, 13, 0, 0, 17246, 35289}},
    {"PictureOf33Columns", 33, 9, {7, 1, 71, 30, 0, 0, 30446, 19660}},
    {"WidePictureTakesTheLoadPath", 100, 20, {2, 3, 131, 41, 0, 0, 50026, 31968}},
    {"WiderThanOneStrip", 64, 8, {0, 0, 700, 9, 0, 0, 5991, 58254}},
    {"LastStripUnderOneVector", 64, 8, {0, 0, 515, 9, 0, 0, 8130, 58254}},
    {"ShrunkPastTwoVectors", 64, 64, {5, 3, 18, 20, 0, 0, 229376, 200000}},
    {"PictureNarrowerThanTwoVectors", 12, 10, {4, 4, 9, 7, 0, 0, 87381, 93622}},
    {"SinglePixel", 64, 64, {699, 79, 1, 1, 4128768, 4128768, 65536, 65536}},
    {"ThreeColumns", 64, 64, {100, 40, 3, 17, 65535, 0, 1400000, 240000}},
};

void PrintTo(const SpanCase& span, std::ostream* out) { *out << span.name; }

class SpanLevelTest : public ::testing::TestWithParam<std::tuple<SpanCase, SurfaceLayout>> {};

TEST_P(SpanLevelTest, EveryLevelMatchesTheInOrderLoops) {
  const SpanCase& span = std::get<0>(GetParam());
  Surface picture;
  ASSERT_TRUE(picture.createBlank(nullptr, span.pictureWidth, span.pictureHeight, Format::ARGB8888, kBottomUp));
  Surface start;
  ASSERT_TRUE(start.createBlank(nullptr, 700, 80, Format::ARGB8888, kConsoleLayout));
  WordSource words{0xC0FFEEu};
  fillWords(picture, words);
  fillWords(start, words);
  everyLevelMatchesInOrder(picture, start, std::get<1>(GetParam()), span.geometry, span.name);
}

INSTANTIATE_TEST_SUITE_P(Spans, SpanLevelTest,
                         ::testing::Combine(::testing::ValuesIn(kSpanCases),
                                            ::testing::Values(kTopDownWithGap, kBottomUpWithGap)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param).orientation == 21 ? "BottomUp" : "TopDown");
                         });

// Spans picked by a fixed seed: pictures on both sides of the 64 columns that the
// widest rows hold in registers, stored either way up, stretched or shrunk from any
// start offset, a few wider than a strip, over targets that are black, sparsely lit
// or full of colour.
TEST(SpanSweepTest, EveryLevelMatchesTheInOrderLoops) {
  WordSource random{0x5EEDu};
  const auto below = [&random](std::uint32_t bound) { return (random.next() >> 8) % bound; };
  for (int trial = 0; trial < 300; ++trial) {
    const int pictureWidth = 1 + static_cast<int>(below(100));
    const int pictureHeight = 1 + static_cast<int>(below(80));
    SpanGeometry g{};
    g.cols = 1 + static_cast<int>(below(below(8) == 0 ? 600 : 100));
    g.rows = 1 + static_cast<int>(below(24));
    // Steps up to twice the picture's side over the span, cut so the last sample of
    // the span still lies inside; the start offset takes the room that is left.
    const auto stepAndStart = [&below](int side, int count, std::uint32_t& step, std::uint32_t& start) {
      const std::uint64_t end = static_cast<std::uint64_t>(side) << 16;
      const std::uint64_t longest = count > 1 ? (end - 1) / static_cast<std::uint64_t>(count - 1) : end;
      const std::uint64_t wanted = 1 + below(static_cast<std::uint32_t>(2 * end / static_cast<std::uint64_t>(count)));
      step = static_cast<std::uint32_t>(std::min(wanted, longest));
      const std::uint64_t room = end - static_cast<std::uint64_t>(step) * static_cast<std::uint64_t>(count - 1);
      start = below(static_cast<std::uint32_t>(room));
    };
    stepAndStart(pictureWidth, g.cols, g.stepX, g.srcX0);
    stepAndStart(pictureHeight, g.rows, g.stepY, g.srcY0);
    const int targetWidth = g.cols + static_cast<int>(below(20));
    const int targetHeight = g.rows + static_cast<int>(below(4));
    g.column0 = static_cast<int>(below(static_cast<std::uint32_t>(targetWidth - g.cols + 1)));
    g.row0 = static_cast<int>(below(static_cast<std::uint32_t>(targetHeight - g.rows + 1)));

    Surface picture;
    ASSERT_TRUE(picture.createBlank(nullptr, pictureWidth, pictureHeight, Format::ARGB8888,
                                    below(2) == 0 ? kBottomUp : kConsoleLayout));
    fillWords(picture, random);
    Surface start;
    ASSERT_TRUE(start.createBlank(nullptr, targetWidth, targetHeight, Format::ARGB8888, kConsoleLayout));
    const std::uint32_t lit = below(3);
    for (int y = 0; y < targetHeight; ++y)
      for (int x = 0; x < targetWidth; ++x)
        pixelAt(start, x, y) = lit == 0 || (lit == 1 && below(4) != 0) ? 0u : random.pixel();

    std::ostringstream context;
    context << "trial " << trial << ": picture " << pictureWidth << " x " << pictureHeight << ", " << g.cols
            << " x " << g.rows << " at (" << g.column0 << ", " << g.row0 << ") of " << targetWidth << " x "
            << targetHeight << ", from (" << g.srcX0 << ", " << g.srcY0 << ") by (" << g.stepX << ", " << g.stepY
            << ")";
    if (!everyLevelMatchesInOrder(picture, start, below(2) == 0 ? kTopDownWithGap : kBottomUpWithGap, g,
                                  context.str()))
      return;
  }
}

struct Placement {
  const char* name;
  float x, y, scale;
};

// A 64 x 64 picture on a 320 x 200 target: inside, over each edge and corner, at
// scales below and above 1.
const Placement kPlacements[] = {
    {"Inside", 160.0f, 100.0f, 1.0f},
    {"InsideEnlarged", 150.0f, 90.0f, 2.71f},
    {"InsideShrunk", 40.5f, 37.0f, 0.37f},
    {"InsideTiny", 300.0f, 190.0f, 0.05f},
    {"LeftEdge", 10.25f, 100.0f, 1.3f},
    {"RightEdge", 305.5f, 80.0f, 0.83f},
    {"TopEdge", 200.0f, 7.0f, 1.77f},
    {"BottomEdge", 120.0f, 195.0f, 0.61f},
    {"TopLeftCorner", 3.5f, 4.0f, 2.2f},
    {"TopRightCorner", 318.0f, 10.0f, 1.1f},
    {"BottomLeftCorner", 12.75f, 188.0f, 0.9f},
    {"BottomRightCorner", 300.0f, 190.0f, 2.9f},
    {"OverEveryEdge", 160.0f, 100.0f, 6.5f},
    {"RowsStartingOnTwoColumns", 108.9995f, 53.0f, 1.0f},
    {"OddBoxCutAtTheEndOfTheRow", 288.9995f, 100.0f, 0.99f},
};

void PrintTo(const Placement& placement, std::ostream* out) { *out << placement.name; }

class PlacementLevelTest : public ::testing::TestWithParam<std::tuple<Placement, SurfaceLayout>> {};

TEST_P(PlacementLevelTest, EveryLevelDrawsWhatTheBaselineDraws) {
  const Placement& placement = std::get<0>(GetParam());
  Surface picture;
  ASSERT_TRUE(picture.createBlank(nullptr, 64, 64, Format::ARGB8888, kConsoleLayout));
  WordSource words{0xBADF00Du};
  fillWords(picture, words);
  std::vector<std::uint32_t> startPixels(320 * 200);
  for (std::uint32_t& pixel : startPixels) pixel = words.pixel();
  const std::vector<std::uint8_t> tables[2] = {saturationTable(), scrambledTable()};

  const auto draw = [&](const std::uint8_t* table) {
    Surface target;
    EXPECT_TRUE(target.createBlank(nullptr, 320, 200, Format::ARGB8888, std::get<1>(GetParam())));
    fillGaps(target);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) pixelAt(target, x, y) = startPixels[static_cast<std::size_t>(y * 320 + x)];
    AdditiveSprite sprite;
    sprite.init(picture, table);
    sprite.setPosition(placement.x, placement.y);
    sprite.setScale(placement.scale).draw(target);
    EXPECT_TRUE(gapsIntact(target));
    return snapshot(target);
  };

  for (int t = 0; t < 2; ++t) {
    std::vector<std::uint32_t> baseline;
    {
      const LevelCap cap(VectorLevel::Baseline);
      baseline = draw(tables[t].data());
    }
    EXPECT_NE(baseline, startPixels) << "the placement draws something";
    for (const VectorLevel level : availableLevels()) {
      const LevelCap cap(level);
      EXPECT_EQ(draw(tables[t].data()), baseline) << "table " << t << " at " << levelName(level);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, PlacementLevelTest,
                         ::testing::Combine(::testing::ValuesIn(kPlacements),
                                            ::testing::Values(kTopDownWithGap, kBottomUpWithGap)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param).orientation == 21 ? "BottomUp" : "TopDown");
                         });

// The swarm's own frames: fifty flares of a round glow, stored bottom-up with an
// opaque fourth byte as the flare picture is loaded, added into a cleared target,
// many of them overlapping and some crossing the edges, over a few hundred steps of
// the swarm and its circling eye. Every level draws what the baseline draws.
TEST(SwarmFramesTest, EveryLevelDrawsTheBaselineFrames) {
  Surface glow;
  ASSERT_TRUE(glow.createBlank(nullptr, 64, 64, Format::ARGB8888, kBottomUp));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const double r = std::hypot(x - 31.5, y - 31.5) / 32.0;
      const double fade = r < 1.0 ? (1.0 - r) * (1.0 - r) : 0.0;
      const auto level = [fade](double peak) { return static_cast<std::uint32_t>(peak * fade); };
      pixelAt(glow, x, y) = 0xFF000000u | level(255.0) << 16 | level(230.0) << 8 | level(190.0);
    }
  const std::vector<std::uint8_t> table = saturationTable();
  const Vector3 lookAt{25.0f, 5.6f, -1.695f};
  std::srand(1);
  FlareSwarm swarm;
  ASSERT_TRUE(swarm.allocate());
  swarm.scatter();
  const auto drawFrame = [&] {
    Surface target;
    EXPECT_TRUE(target.createBlank(nullptr, 320, 200, Format::ARGB8888, kConsoleLayout));
    AdditiveSprite sprite;
    sprite.init(glow, table.data());
    swarm.drawFlares(sprite, target);
    return snapshot(target);
  };
  for (int frame = 0; frame < 400; ++frame) {
    swarm.step();
    ViewCamera camera;
    camera.set(Vector3{-14.0f, 14.21f, 14.3f}, lookAt, 0.0f);
    camera.place(orbitingEye(75.0 + frame / 70.0), lookAt);
    camera.buildMatrix();
    swarm.toView(camera);
    std::vector<std::uint32_t> baseline;
    {
      const LevelCap cap(VectorLevel::Baseline);
      baseline = drawFrame();
    }
    for (const VectorLevel level : availableLevels()) {
      const LevelCap cap(level);
      ASSERT_EQ(drawFrame(), baseline) << "frame " << frame << " at " << levelName(level);
    }
  }
}

// A picture drawn into its own surface reads samples the draw has already changed,
// so it keeps the in-order loop at every level. Picture 96 x 80 at half size: a box
// of 40 columns by 48 rows at column 28, row 16, over the rows it reads from.
TEST(SpriteOnItsOwnPicture, KeepsTheInOrderLoopAtEveryLevel) {
  const auto surfaceWithWords = [](Surface& surface) {
    EXPECT_TRUE(surface.createBlank(nullptr, 96, 80, Format::ARGB8888, kConsoleLayout));
    WordSource words{77u};
    fillWords(surface, words);
  };
  const auto spanOver = [](Surface& surface) {
    SpriteSpan span;
    span.sourceTop = static_cast<const std::uint32_t*>(surface.lock());
    span.sourceRowStep = surface.pitch() / 4;
    span.sourceWidth = 96;
    span.targetFirst = &pixelAt(surface, 28, 16);
    span.targetRowStep = surface.pitch() / 4;
    span.cols = 40;
    span.rows = 48;
    span.stepX = 96u * 65536u / 40u;
    span.stepY = 80u * 65536u / 48u;
    return span;
  };
  Surface inOrder;
  surfaceWithWords(inOrder);
  addSpanSaturatedInOrder(spanOver(inOrder));
  Surface rowAtATime;
  surfaceWithWords(rowAtATime);
  addSpanSaturated(spanOver(rowAtATime));
  ASSERT_NE(snapshot(inOrder), snapshot(rowAtATime)) << "the fixture shows the order";

  const std::vector<std::uint8_t> table = saturationTable();
  for (const VectorLevel level : availableLevels()) {
    const LevelCap cap(level);
    Surface surface;
    surfaceWithWords(surface);
    AdditiveSprite sprite;
    sprite.init(surface, table.data());
    sprite.setPosition(48.0f, 40.0f);
    sprite.setScale(0.5f).draw(surface);
    EXPECT_EQ(snapshot(surface), snapshot(inOrder)) << levelName(level);
  }
}

}  // namespace
