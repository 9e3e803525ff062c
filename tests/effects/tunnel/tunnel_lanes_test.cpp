// The caster's vector lanes: every level the processor has, the baseline's SSE2 lanes
// included, gives the grid of the ray-by-ray scalar steps point for point, and the
// lanes' atan2 and sin stay within their bounds of the C library's.
#include "effects/tunnel/tunnel_lanes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "effects/tunnel/tunnel_caster.hpp"
#include "platform/processor_features.hpp"

namespace {

using processor::VectorLevel;

// Every level this processor has; the baseline's lanes are SSE2's.
std::vector<VectorLevel> lanedLevels() {
  std::vector<VectorLevel> levels = {VectorLevel::Baseline};
  const auto detected = static_cast<int>(processor::detectedVectorLevel());
  if (detected >= static_cast<int>(VectorLevel::Avx2)) levels.push_back(VectorLevel::Avx2);
  if (detected >= static_cast<int>(VectorLevel::Avx512)) levels.push_back(VectorLevel::Avx512);
  return levels;
}

const char* levelName(VectorLevel level) {
  return level == VectorLevel::Avx512 ? "AVX-512" : level == VectorLevel::Avx2 ? "AVX2" : "SSE2";
}

// Resets the ceiling even when an assertion leaves the test early.
struct LevelCap {
  explicit LevelCap(VectorLevel level) { processor::capVectorLevel(level); }
  ~LevelCap() { processor::capVectorLevel(VectorLevel::Avx512); }
  LevelCap(const LevelCap&) = delete;
  LevelCap& operator=(const LevelCap&) = delete;
};

struct CastCase {
  const char* what;
  float baseRadius;
  Vector3 eye;
  Vector3 angles;
  float phaseArg;
  float lobes;
  float amplitude;
};

// The caster's arguments at a time of the show, as the frame entry point forms them.
CastCase showAt(const char* what, double seconds) {
  const auto turn = static_cast<float>(0.01 * 35.0 * seconds);
  return {what,
          40000.0f,
          {0.0f, 0.0f, static_cast<float>(-256.0 - 4000.0 * 35.0 * seconds)},
          {turn, turn, 0.0f},
          2.0f * turn,
          5.0f,
          static_cast<float>(20000.0 * std::sin(static_cast<double>(turn)))};
}

std::vector<CastCase> castCases() {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  std::vector<CastCase> cases;
  for (const double seconds : {0.0, 1.0 / 70.0, 0.5, 3.0, 17.25, 57.3, 99.99, 120.0, 150.5, 184.2, 400.0})
    cases.push_back(showAt("show", seconds));
  const Vector3 startEye{0.0f, 0.0f, -256.0f};
  const std::vector<CastCase> awkward = {
      {"no turn, no ripple", 40000.0f, startEye, {0, 0, 0}, 0.0f, 5.0f, 0.0f},
      {"quarter turns", 40000.0f, startEye, {1.5707964f, 1.5707964f, 1.5707964f}, 0.3f, 5.0f, 20000.0f},
      {"all three angles", 40000.0f, {3.0f, -7.0f, 1e6f}, {0.7f, -1.9f, 2.4f}, 1.1f, 5.0f, 15000.0f},
      {"eye outside the tube, most rays miss", 40000.0f, {50000.0f, 0, 0}, {0.2f, 0.1f, 0}, 0.0f, 5.0f, 0.0f},
      {"eye outside, rippled", 40000.0f, {30000.0f, 42000.0f, 9.0f}, {2.0f, 0.5f, -1.0f}, 0.4f, 3.0f, 9000.0f},
      {"eye on the wall", 40000.0f, {0, 40000.0f, 0}, {0.3f, 0.3f, 0}, 0.0f, 5.0f, 0.0f},
      {"ripple deeper than the tube", 40000.0f, startEye, {0.4f, 0.9f, 0}, 0.6f, 5.0f, 60000.0f},
      {"negative ripple, odd lobes", 40000.0f, startEye, {0.4f, 0.9f, 0.1f}, -2.5f, 7.5f, -18000.0f},
      {"negative lobes", 1000.0f, {5.0f, 5.0f, -1e5f}, {-0.3f, 2.2f, 0}, 0.05f, -4.0f, 700.0f},
      {"no lobes: the same radius for every ray", 40000.0f, startEye, {0.4f, 0.9f, 0}, 0.157f, 0.0f, 20000.0f},
      {"tiny tube", 1e-3f, startEye, {0.4f, 0.9f, 0}, 0.0f, 5.0f, 1e-4f},
      {"zero radius", 0.0f, startEye, {0.4f, 0.9f, 0}, 0.0f, 5.0f, 0.0f},
      {"huge tube", 3e18f, {0, 0, -1e20f}, {1.0f, 2.0f, 3.0f}, 10.0f, 5.0f, 1e18f},
      {"eye so far out that the map column saturates", 40000.0f, {1e18f, -1e18f, 3e38f}, {0.4f, 0.9f, 0}, 0.0f, 5.0f,
       0.0f},
      {"large turn angles", 40000.0f, startEye, {1e5f, -3e7f, 12345.0f}, 99.0f, 5.0f, 20000.0f},
      {"phase past the lanes' sine", 40000.0f, startEye, {0.4f, 0.9f, 0}, 2e5f, 5.0f, 20000.0f},
      {"lobes past the lanes' sine", 40000.0f, startEye, {0.4f, 0.9f, 0}, 0.0f, 1e6f, 20000.0f},
      {"angle not a number", 40000.0f, startEye, {kNaN, 0.9f, 0}, 0.0f, 5.0f, 20000.0f},
      {"ripple not a number", 40000.0f, startEye, {0.4f, 0.9f, 0}, 0.0f, 5.0f, kNaN},
      {"phase not a number", 40000.0f, startEye, {0.4f, 0.9f, 0}, kNaN, 5.0f, 20000.0f},
      {"infinite eye", 40000.0f, {0, 0, -kInfinity}, {0.4f, 0.9f, 0}, 0.0f, 5.0f, 20000.0f},
      {"infinite radius", kInfinity, startEye, {0.4f, 0.9f, 0}, 0.0f, 5.0f, 20000.0f},
  };
  cases.insert(cases.end(), awkward.begin(), awkward.end());
  return cases;
}

// A grid whose points no cast leaves as they are.
void poison(TunnelGrid& grid) {
  for (TunnelPoint& point : grid.point) point = {0x5a5a5a5a, 0x5a5a5a5a, 0x5a5a5a5a};
}

void castCase(const CastCase& c, TunnelGrid& grid) {
  castTunnelGrid(grid, c.baseRadius, c.eye, c.angles, c.phaseArg, c.lobes, c.amplitude);
}

void castCaseRayByRay(const CastCase& c, TunnelGrid& grid) {
  castTunnelGridRayByRay(grid, c.baseRadius, c.eye, c.angles, c.phaseArg, c.lobes, c.amplitude);
}

// Point by point, reporting the first few differences.
void expectSameGrid(const TunnelGrid& expected, const TunnelGrid& actual, const std::string& context) {
  int reported = 0;
  for (int k = 0; k < TunnelGrid::kRows * TunnelGrid::kColumns && reported < 5; ++k) {
    const TunnelPoint& e = expected.point[k];
    const TunnelPoint& a = actual.point[k];
    if (e.u != a.u || e.v != a.v || e.shade != a.shade) {
      ADD_FAILURE() << context << ": point (" << k / TunnelGrid::kColumns << ", " << k % TunnelGrid::kColumns
                    << ") is (" << a.u << ", " << a.v << ", " << a.shade << "), baseline (" << e.u << ", " << e.v
                    << ", " << e.shade << ")";
      ++reported;
    }
  }
}

TEST(TunnelLanesTest, EveryLevelCastsTheRayByRayGrid) {
  const auto levels = lanedLevels();
  auto expected = std::make_unique<TunnelGrid>();
  auto actual = std::make_unique<TunnelGrid>();
  for (const CastCase& c : castCases()) {
    castCaseRayByRay(c, *expected);
    for (const VectorLevel level : levels) {
      const LevelCap cap(level);
      poison(*actual);
      castCase(c, *actual);
      expectSameGrid(*expected, *actual, std::string(levelName(level)) + ", " + c.what);
    }
  }
}

TEST(TunnelLanesTest, TheShowsFramesMatchAtEveryLevel) {
  // Every twentieth frame of the tunnel's stretch of the show, at 70 frames a second.
  const auto levels = lanedLevels();
  auto expected = std::make_unique<TunnelGrid>();
  auto actual = std::make_unique<TunnelGrid>();
  for (int frame = 0; frame < 12900; frame += 20) {
    const CastCase c = showAt("show", frame / 70.0);
    castCaseRayByRay(c, *expected);
    for (const VectorLevel level : levels) {
      const LevelCap cap(level);
      castCase(c, *actual);
      expectSameGrid(*expected, *actual, std::string(levelName(level)) + ", frame " + std::to_string(frame));
    }
  }
}

#if VANTRELLE_SSE2_VECTORS()

// Rays given directly to the lanes, (a, b, depthCos) before normalising with the
// rotation constants below: rays parallel to the axis, of zero length, with squares
// that vanish in float, and a radius halfway between two floats for every ray.
TEST(TunnelLanesTest, AwkwardRaysGoToTheScalarSteps) {
  const auto levels = lanedLevels();
  const float tiny = 1e-30f;
  const float pairs[][2] = {{0.0f, 0.0f},   {-0.0f, 0.0f}, {0.0f, -0.0f}, {tiny, 0.0f},   {0.0f, -tiny},
                            {tiny, tiny},   {1.0f, 0.0f},  {-1.0f, 0.0f}, {0.0f, 1.0f},   {0.0f, -1.0f},
                            {0.3f, -0.3f},  {-2.0f, 1.0f}, {1e-20f, 5.0f}, {3e18f, -1e19f}, {0.01f, 0.02f}};
  constexpr int kPairs = sizeof(pairs) / sizeof(pairs[0]);

  // With these the rays come out as (a, b, depthCos).
  auto rays = std::make_unique<tunnel_lanes::TurnedRays>();
  *rays = {};
  rays->sx = 0.0f;
  rays->cx = 1.0f;
  rays->sy = 0.0f;
  rays->cy = 1.0f;
  rays->sz = 0.0f;
  rays->cz = 1.0f;
  rays->depthSin = 0.0f;

  // lobes 0 and a phase of pi/2 give sin = 1 for every ray: base + half a unit in the
  // last place of the base puts every radius on a rounding boundary.
  const float base = 40000.0f;
  const float halfStep = (std::nextafter(base, 100000.0f) - base) / 2.0f;
  const float quarterTurnArg = static_cast<float>(std::numbers::pi / 20.0);
  struct Setting {
    const char* what;
    float depthCos;
    tunnel_steps::CastSettings cast;
  };
  const Setting settings[] = {
      {"rippled", -1.0f, {{0, 0, -256.0f}, base, 0.3f, 5.0f, 20000.0f}},
      {"zero-length rays", 0.0f, {{0, 0, -256.0f}, base, 0.3f, 5.0f, 20000.0f}},
      {"eye off the axis", -1.0f, {{100.0f, -250.0f, 7.0f}, base, 0.0f, 5.0f, 0.0f}},
      {"radius on a rounding boundary", -1.0f, {{0, 0, -256.0f}, base, quarterTurnArg, 0.0f, halfStep}},
  };
  auto expected = std::make_unique<TunnelGrid>();
  auto actual = std::make_unique<TunnelGrid>();
  for (const Setting& s : settings) {
    rays->depthCos = s.depthCos;
    for (int k = 0; k < tunnel_lanes::TurnedRays::kCount; ++k) {
      rays->columnPlusRow[k] = pairs[k % kPairs][0];
      rays->columnMinusRow[k] = pairs[k % kPairs][1];
      // The later rotation stages with cy = cz = 1 and sy = sz = depthSin = 0.
      const float a = pairs[k % kPairs][0], b = pairs[k % kPairs][1];
      const float d1 = a * 0.0f - s.depthCos;
      const Vector3 direction = Vector3{a * 1.0f + 0.0f, b * 1.0f + d1 * 0.0f, b * 0.0f - d1 * 1.0f}.normalized();
      expected->point[k] = tunnel_steps::traceRay(direction, s.cast);
    }
    ASSERT_TRUE(tunnel_lanes::lanesTake(s.cast, *rays)) << s.what;
    for (const VectorLevel level : levels) {
      poison(*actual);
      tunnel_lanes::castInLanes(level, *rays, s.cast, *actual);
      expectSameGrid(*expected, *actual, std::string(levelName(level)) + ", " + s.what);
    }
  }
}

// The derivation in tunnel_lanes.cpp puts the lanes within 7e-16 (atan2) and 4e-16
// (sin) of the exact values, and the library within one unit in the last place; the
// bounds the caster uses are several times their sums. These check the sums.
constexpr double kDerivedAtan2Difference = 7e-16 + 4.5e-16;
constexpr double kDerivedSineDifference = 4e-16 + 1.2e-16;

std::string describe(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

// Floats over the whole range, in both signs, with every exponent about equally
// likely, widened to double; sometimes zero or a float below the normal range.
double randomWidenedFloat(std::mt19937_64& random) {
  const std::uint64_t bits = random();
  const int kind = static_cast<int>(bits % 64);
  if (kind == 0) return (bits & 64) ? -0.0 : 0.0;
  std::uint32_t pattern = static_cast<std::uint32_t>(bits >> 32);
  if (kind == 1) pattern &= 0x807fffffu;  // below the normal range
  if ((pattern & 0x7f800000u) == 0x7f800000u) pattern &= 0xbfffffffu;  // not infinite, not NaN
  float value;
  std::memcpy(&value, &pattern, sizeof value);
  return value;
}

TEST(TunnelLanesTest, Atan2StaysWithinItsBoundOfTheLibrary) {
  const auto levels = lanedLevels();
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> y, x;
  auto add = [&](double yValue, double xValue) {
    if (yValue == 0.0 && xValue == 0.0) return;
    y.push_back(yValue);
    x.push_back(xValue);
  };
  // Independent floats: mostly far apart in size.
  for (int i = 0; i < 400000; ++i) add(randomWidenedFloat(random), randomWidenedFloat(random));
  // Unit directions and hit positions like the caster's: floats of similar size.
  for (int i = 0; i < 400000; ++i) {
    const double scale = std::ldexp(1.0, static_cast<int>(random() % 80) - 40);
    add(static_cast<float>(unit(random) * scale), static_cast<float>(unit(random) * scale));
  }
  // Ratios next to where the reduction changes, at the diagonal and on the axes.
  for (const double ratio : {0.2360679774997897, 0.7207592200561265, 1.0}) {
    for (int i = 0; i < 20000; ++i) {
      const auto along = static_cast<float>(1.0 + unit(random));
      const auto across = static_cast<float>(along * ratio * (1.0 + 1e-6 * unit(random)));
      const double sx = (random() & 1) ? 1.0 : -1.0, sy = (random() & 2) ? 1.0 : -1.0;
      add(sy * across, sx * along);
      add(sy * along, sx * across);
    }
  }
  for (const double axis : {1.0, -1.0, 3e38, -1e-45}) {
    add(0.0, axis);
    add(-0.0, axis);
    add(axis, 0.0);
    add(axis, -0.0);
  }
  // General doubles, not widened floats.
  for (int i = 0; i < 200000; ++i) {
    const double scale = std::ldexp(1.0, static_cast<int>(random() % 200) - 100);
    add(unit(random) * scale, unit(random) * scale * std::ldexp(1.0, static_cast<int>(random() % 20) - 10));
  }

  std::vector<double> lanes(y.size());
  for (const VectorLevel level : levels) {
    tunnel_lanes::atan2InLanes(level, y.data(), x.data(), lanes.data(), y.size());
    double largest = 0.0;
    std::size_t worst = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
      const double difference = std::fabs(lanes[i] - std::atan2(y[i], x[i]));
      if (!(difference <= largest)) {
        largest = difference;
        worst = i;
      }
    }
    EXPECT_LE(largest, kDerivedAtan2Difference)
        << levelName(level) << ": atan2(" << y[worst] << ", " << x[worst] << ")";
    EXPECT_LE(largest, tunnel_lanes::kAtan2Difference) << levelName(level);
    RecordProperty(std::string("largest_atan2_difference_") + levelName(level), describe(largest));
  }
}

TEST(TunnelLanesTest, SineStaysWithinItsBoundOfTheLibrary) {
  const auto levels = lanedLevels();
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> argument;
  const double limit = tunnel_lanes::kSineArgumentLimit;
  for (int i = 0; i < 400000; ++i) argument.push_back(unit(random) * limit);
  for (int i = 0; i < 300000; ++i) argument.push_back(unit(random) * 2000.0);
  for (int i = 0; i < 100000; ++i) argument.push_back(unit(random) * std::ldexp(1.0, -static_cast<int>(random() % 60)));
  // Next to multiples of pi/4, where the reduction changes quarter and the result
  // crosses zero or one.
  for (int i = 0; i < 200000; ++i) {
    const double k = std::round(unit(random) * 0.999 * limit / (std::numbers::pi / 4));
    double x = k * (std::numbers::pi / 4);
    for (int step = static_cast<int>(random() % 7) - 3; step != 0; step += step > 0 ? -1 : 1)
      x = std::nextafter(x, step > 0 ? limit : -limit);
    argument.push_back(x);
  }
  for (const double edge : {0.0, -0.0, limit, -limit, std::numbers::pi, std::numbers::pi / 2, 1e-300})
    argument.push_back(edge);

  std::vector<double> lanes(argument.size());
  for (const VectorLevel level : levels) {
    tunnel_lanes::sineInLanes(level, argument.data(), lanes.data(), argument.size());
    double largest = 0.0;
    std::size_t worst = 0;
    for (std::size_t i = 0; i < argument.size(); ++i) {
      const double difference = std::fabs(lanes[i] - std::sin(argument[i]));
      if (!(difference <= largest)) {
        largest = difference;
        worst = i;
      }
    }
    EXPECT_LE(largest, kDerivedSineDifference) << levelName(level) << ": sin(" << argument[worst] << ")";
    EXPECT_LE(largest, tunnel_lanes::kSineDifference) << levelName(level);
    RecordProperty(std::string("largest_sine_difference_") + levelName(level), describe(largest));
  }
}

#endif  // VANTRELLE_SSE2_VECTORS()

}  // namespace
