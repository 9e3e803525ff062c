// The ray caster: the mirroring rotation, the points of the start-up pose, misses,
// rays with no hit distance, the ripple's phase and the shade between its limits.
#include "effects/tunnel/tunnel_caster.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr double kHalfPi = std::numbers::pi / 2;
const Vector3 kStartEye{0.0f, 0.0f, -256.0f};

double asReal(std::int32_t fixedValue) { return fixedValue / 65536.0; }

// Loads the rotation cache for the given angles through a cast of a scratch grid.
void useAngles(const Vector3& angles) {
  auto scratch = std::make_unique<TunnelGrid>();
  castTunnelGrid(*scratch, 40000.0f, kStartEye, angles, 0.0f, 5.0f, 0.0f);
}

TEST(RotateByAnglesTest, EachStageMirrorsAsWellAsTurns) {
  const float quarter = static_cast<float>(kHalfPi);
  struct Case {
    Vector3 angles;
    Vector3 expected;  // image of (1, 2, 3)
  };
  const Case cases[] = {
      {{0, 0, 0}, {1, -2, 3}},
      {{quarter, 0, 0}, {2, 1, 3}},
      {{0, quarter, 0}, {3, -2, -1}},
      {{0, 0, quarter}, {1, -3, -2}},
  };
  for (const Case& c : cases) {
    useAngles(c.angles);
    Vector3 v{1, 2, 3};
    rotateByAngles(v);
    EXPECT_NEAR(v.x, c.expected.x, 1e-5f) << c.angles.x << "," << c.angles.y << "," << c.angles.z;
    EXPECT_NEAR(v.y, c.expected.y, 1e-5f) << c.angles.x << "," << c.angles.y << "," << c.angles.z;
    EXPECT_NEAR(v.z, c.expected.z, 1e-5f) << c.angles.x << "," << c.angles.y << "," << c.angles.z;
  }
}

TEST(CastTunnelGridTest, StartUpPoseAtTheTopLeftAndNearTheAxis) {
  auto grid = std::make_unique<TunnelGrid>();
  castTunnelGrid(*grid, 40000.0f, kStartEye, {0, 0, 0}, 0.0f, 5.0f, 0.0f);

  const TunnelPoint& topLeft = grid->at(0, 0);
  EXPECT_NEAR(asReal(topLeft.u), 63.0, 0.05);
  EXPECT_NEAR(asReal(topLeft.v), 46.6, 0.05);
  EXPECT_EQ(topLeft.shade, 1 << 16);

  // The ray (0, -4, 156), one of the two nearest the axis, hits far down the tube.
  const TunnelPoint& nearAxis = grid->at(13, 21);
  EXPECT_NEAR(std::fmod(asReal(nearAxis.u), 256.0), 48.5, 0.1);
  EXPECT_NEAR(asReal(nearAxis.v), 128.0, 0.01);
  EXPECT_EQ(nearAxis.shade, 255 << 16);
}

TEST(CastTunnelGridTest, OpticalCentreIsRightOfAndBelowTheFrameCentre) {
  // With no turn, rays mirrored about the optical centre (grid column 21, between
  // rows 13 and 14) read the same map column.
  auto grid = std::make_unique<TunnelGrid>();
  castTunnelGrid(*grid, 40000.0f, kStartEye, {0, 0, 0}, 0.0f, 5.0f, 0.0f);
  EXPECT_EQ(grid->at(5, 20).u, grid->at(5, 22).u);
  EXPECT_EQ(grid->at(13, 9).u, grid->at(14, 9).u);
}

TEST(TraceTunnelRayTest, RayAlongTheAxisHasNoHit) {
  const TunnelPoint point = traceTunnelRay({0, 0, 1}, kStartEye, 40000.0f, 0.0f, 5.0f, 0.0f);
  EXPECT_EQ(point.u, 0);
  EXPECT_EQ(point.v, 0);
  EXPECT_EQ(point.shade, 1 << 16);
}

TEST(TraceTunnelRayTest, RayWhoseQuadraticTermUnderflowsHitsAtMinusInfinity) {
  // A = (1e-27)^2 is 0 in float while B = 2 * 5e4 * 1e-27 is not: the smaller root is
  // (-B - sqrt(D)) / 0 = -infinity, the far end of the tube, so the shade is the darkest.
  const TunnelPoint point = traceTunnelRay({1e-27f, 0, 1}, {5e4f, 0, -256}, 40000.0f, 0.0f, 5.0f, 0.0f);
  EXPECT_EQ(point.shade, 0x00FF0000);
  EXPECT_EQ(point.v, 0);  // the hit's y is 0 * -infinity, not a number
}

TEST(TraceTunnelRayTest, EyeOutsideTheTubeLookingPastItMisses) {
  const TunnelPoint point = traceTunnelRay({0, 1, 0}, {50000.0f, 0, 0}, 40000.0f, 0.0f, 5.0f, 0.0f);
  EXPECT_EQ(point.u, 8388608);
  EXPECT_EQ(point.v, 8388608);
  EXPECT_EQ(point.shade, 0);
}

TEST(TraceTunnelRayTest, MapRowFoldsTheAngleAroundTheAxis) {
  // The hit lies behind the eye along d, so d = (-1, 0, 0) hits at angle 0.
  struct Case {
    Vector3 direction;
    double angle;
  };
  const Case cases[] = {
      {{-1, 0, 0}, 0.0},
      {{0, 1, 0}, kHalfPi},
      {{0, -1, 0}, kHalfPi},
      {{1, 0, 0}, std::numbers::pi},
      {{-0.6f, 0.8f, 0}, std::atan2(0.8, 0.6)},
      {{-0.6f, -0.8f, 0}, std::atan2(0.8, 0.6)},
  };
  for (const Case& c : cases) {
    const TunnelPoint point = traceTunnelRay(c.direction, kStartEye, 40000.0f, 0.0f, 5.0f, 0.0f);
    EXPECT_NEAR(asReal(point.v), c.angle * 256.0 / 3.14159, 1e-3) << c.direction.x << "," << c.direction.y;
  }
}

TEST(TraceTunnelRayTest, RipplePhaseIsMeasuredFromPlusYTowardPlusX) {
  // Amplitude 1000, phase 0: along +x the sine of 5 * pi/2 widens the tube to 41000;
  // along +y it stays 40000. Depth of the hit = radius for these 45-degree rays.
  const float diagonal = static_cast<float>(std::sqrt(0.5));
  const TunnelPoint towardX = traceTunnelRay({diagonal, 0, diagonal}, kStartEye, 40000.0f, 0.0f, 5.0f, 1000.0f);
  const TunnelPoint towardY = traceTunnelRay({0, diagonal, diagonal}, kStartEye, 40000.0f, 0.0f, 5.0f, 1000.0f);
  EXPECT_NEAR(asReal(towardX.u), (256.0 + 41000.0) * 0.002, 0.01);
  EXPECT_NEAR(asReal(towardY.u), (256.0 + 40000.0) * 0.002, 0.01);
  // A phase of 10 * phaseArg = pi/2 moves the widest place to +y.
  const float phaseArg = static_cast<float>(kHalfPi / 10.0);
  const TunnelPoint shifted = traceTunnelRay({0, diagonal, diagonal}, kStartEye, 40000.0f, phaseArg, 5.0f, 1000.0f);
  EXPECT_NEAR(asReal(shifted.u), (256.0 + 41000.0) * 0.002, 0.01);
}

TEST(TraceTunnelRayTest, ShadeGrowsWithDistanceBetweenItsLimits) {
  // A = 0.04: the hit is 200 000 units away, shade 200 - 100.
  const float along = static_cast<float>(std::sqrt(0.96));
  const TunnelPoint point = traceTunnelRay({0.2f, 0, along}, kStartEye, 40000.0f, 0.0f, 5.0f, 0.0f);
  EXPECT_NEAR(asReal(point.shade), 100.0, 0.01);
}

}  // namespace
