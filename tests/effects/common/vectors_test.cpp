// Vector products, the matrix product's precision and order, and the look-at camera.
#include "effects/common/vectors.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// [x y z 1] * M: the view-space position of a world point.
Vector3 transformPoint(const Matrix4& m, const Vector3& p) {
  // The translation in row 3 is added unscaled because the point's fourth component is 1. Column 3
  // is not read, so the result is right for a matrix without perspective.
  Vector3 out;
  out.x = p.x * m.at(0, 0) + p.y * m.at(1, 0) + p.z * m.at(2, 0) + m.at(3, 0);
  out.y = p.x * m.at(0, 1) + p.y * m.at(1, 1) + p.z * m.at(2, 1) + m.at(3, 1);
  out.z = p.x * m.at(0, 2) + p.y * m.at(1, 2) + p.z * m.at(2, 2) + m.at(3, 2);
  return out;
}

// The tolerance is absolute and applies to each component. Near 43 neighbouring floats are already
// about 4e-6 apart, so larger coordinates need more than the default.
void expectNear(const Vector3& actual, float x, float y, float z, float tolerance = 1e-6f) {
  EXPECT_NEAR(actual.x, x, tolerance);
  EXPECT_NEAR(actual.y, y, tolerance);
  EXPECT_NEAR(actual.z, z, tolerance);
}

// The view matrix is read after buildMatrix has run; PlaceKeepsTheRoll checks just the stored eye,
// target and roll and so can skip that step.
ViewCamera makeCamera(const Vector3& eye, const Vector3& target, float roll) {
  ViewCamera camera;
  camera.set(eye, target, roll);
  camera.buildMatrix();
  return camera;
}

TEST(Vector3Test, CrossFollowsTheRightHandRule) {
  expectNear(Vector3{1, 0, 0}.cross(Vector3{0, 1, 0}), 0, 0, 1);
  expectNear(Vector3{0, 1, 0}.cross(Vector3{1, 0, 0}), 0, 0, -1);
  // By components: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6, 1*5 - 2*4 = -3.
  expectNear(Vector3{1, 2, 3}.cross(Vector3{4, 5, 6}), -3, 6, -3);
}

TEST(Vector3Test, ArithmeticInPlaceAndByValue) {
  Vector3 v{1, 2, 3};
  expectNear(v.plus(Vector3{1, 1, 1}), 2, 3, 4);
  expectNear(v.minus(Vector3{1, 1, 1}), 0, 1, 2);
  expectNear(v.scaled(2), 2, 4, 6);
  EXPECT_FLOAT_EQ(v.dot(Vector3{4, 5, 6}), 32.0f);
  expectNear(v, 1, 2, 3);  // the by-value operations leave v alone
  // From here v itself changes, so the order counts: subtracting first gives (0, 1, 2), and
  // scaling that by 3 gives (0, 3, 6).
  v.subtract(Vector3{1, 1, 1});
  v.scaleBy(3);
  expectNear(v, 0, 3, 6);
  v.set(7, 8, 9);
  expectNear(v, 7, 8, 9);
}

TEST(Vector3Test, NormalizedHasUnitLength) {
  expectNear(Vector3{3, 0, 4}.normalized(), 0.6f, 0, 0.8f);
  // Squaring 1e-20 gives 1e-40, below the normal float range, and squaring 3e30 in the next check
  // overflows a float. Both pass only if the length is worked out with more range than float.
  expectNear(Vector3{0, -1e-20f, 0}.normalized(), 0, -1, 0);
  expectNear(Vector3{3e30f, 4e30f, 0}.normalized(), 0.6f, 0.8f, 0);
}

// Dividing by a length of zero would give NaN, which fails these exact comparisons.
TEST(Vector3Test, NormalizedZeroVectorStaysZero) {
  const Vector3 unit = Vector3{}.normalized();
  EXPECT_EQ(unit.x, 0.0f);
  EXPECT_EQ(unit.y, 0.0f);
  EXPECT_EQ(unit.z, 0.0f);
}

TEST(MultiplyMatrix4Test, ComputesAB) {
  Matrix4 a;
  Matrix4 b;
  for (int i = 0; i < 16; ++i) {
    a.element[i] = static_cast<float>(i + 1);
    // The entries are small whole numbers from -1 to 1, so the sums are exact in float and the
    // expected value does not depend on rounding.
    b.element[i] = static_cast<float>(i % 3) - 1.0f;
  }
  Matrix4 out;
  multiplyMatrix4(a, b, out);
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      float expected = 0.0f;
      for (int k = 0; k < 4; ++k) expected += a.at(row, k) * b.at(k, column);
      EXPECT_FLOAT_EQ(out.at(row, column), expected) << row << "," << column;
    }
  }
}

TEST(MultiplyMatrix4Test, SumsInDoublePrecision) {
  // 1e8 + 1 - 1e8 is 0 when summed in floats but 1 in double.
  Matrix4 a;
  // Floats near 1e8 are 8 apart, so adding 1 there is lost. The fourth term of the sum, a(0,3) *
  // b(3,0), is not set here and has to be zero from the start.
  a.at(0, 0) = 1e8f;
  a.at(0, 1) = 1.0f;
  a.at(0, 2) = -1e8f;
  Matrix4 b;
  b.at(0, 0) = b.at(1, 0) = b.at(2, 0) = 1.0f;
  Matrix4 out;
  multiplyMatrix4(a, b, out);
  EXPECT_EQ(out.at(0, 0), 1.0f);
}

TEST(ViewCameraTest, LooksDownThePositiveZAxis) {
  const ViewCamera camera = makeCamera({0, 0, 0}, {0, 0, 5}, 0);
  const Matrix4& m = camera.view;
  // Columns 0, 1, 2 carry R = (-1, 0, 0), U = (0, 1, 0), F = (0, 0, 1).
  expectNear({m.at(0, 0), m.at(1, 0), m.at(2, 0)}, -1, 0, 0);
  expectNear({m.at(0, 1), m.at(1, 1), m.at(2, 1)}, 0, 1, 0);
  expectNear({m.at(0, 2), m.at(1, 2), m.at(2, 2)}, 0, 0, 1);
  expectNear({m.at(0, 3), m.at(1, 3), m.at(2, 3)}, 0, 0, 0);
  EXPECT_FLOAT_EQ(m.at(3, 3), 1.0f);
  expectNear(transformPoint(m, {0, 0, 5}), 0, 0, 5);
  // World x comes out mirrored in view space while depth stays 5, because R points along negative
  // x.
  expectNear(transformPoint(m, {1, 0, 5}), -1, 0, 5);
}

TEST(ViewCameraTest, DepthIsDistanceAlongTheLineOfSight) {
  const Vector3 eye{-14.0f, 14.21f, 14.3f};
  const Vector3 target{25.0f, 5.6f, -1.695f};
  const ViewCamera camera = makeCamera(eye, target, 0);
  const Vector3 sight = target.minus(eye);
  // The sight vector is (39, -8.61, -15.995), about 43.02 long. The target must land at that
  // depth, the eye at 0, and the point mirrored behind the eye at the negative depth, so the sign
  // is kept.
  const float distance = std::sqrt(sight.dot(sight));
  expectNear(transformPoint(camera.view, target), 0, 0, distance, 1e-4f);
  expectNear(transformPoint(camera.view, eye), 0, 0, 0, 1e-4f);
  expectNear(transformPoint(camera.view, eye.minus(sight)), 0, 0, -distance, 1e-4f);
  // Up stays up: a point above the target lies at positive view y.
  EXPECT_GT(transformPoint(camera.view, target.plus({0, 1, 0})).y, 0.0f);
}

TEST(ViewCameraTest, FartherTargetOnTheSameLineKeepsTheMatrix) {
  const Vector3 eye{-14.0f, 14.21f, 14.3f};
  const Vector3 target{25.0f, 5.6f, -1.695f};
  const ViewCamera near = makeCamera(eye, target, 0.3f);
  // The eye stays put and the target moves four times as far along the same ray. The direction is
  // normalized, so the two matrices may differ by rounding alone.
  const ViewCamera far = makeCamera(eye, eye.plus(target.minus(eye).scaled(4.0f)), 0.3f);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(near.view.element[i], far.view.element[i], 2e-5f) << i;
}

TEST(ViewCameraTest, RollTurnsViewXTowardViewY) {
  // (-1, 0, 5) lies at view (1, 0) before the roll.
  const ViewCamera camera = makeCamera({0, 0, 0}, {0, 0, 5}, std::numbers::pi_v<float> / 2);
  // A quarter turn carries view (1, 0) to (0, 1) and leaves depth at 5; a roll in the opposite
  // sense would give y = -1.
  expectNear(transformPoint(camera.view, {-1, 0, 5}), 0, 1, 5);
}

// place takes just an eye and a target, so the roll given to set earlier has to survive it.
TEST(ViewCameraTest, PlaceKeepsTheRoll) {
  ViewCamera camera;
  camera.set({1, 2, 3}, {4, 5, 6}, 0.75f);
  camera.place({0, 0, 0}, {0, 0, 5});
  EXPECT_FLOAT_EQ(camera.roll, 0.75f);
  expectNear(camera.eye, 0, 0, 0);
  expectNear(camera.target, 0, 0, 5);
}

// The line of sight has zero length here, so no direction can be expected; the test asks only that
// no NaN or infinity reaches the matrix.
TEST(ViewCameraTest, EyeOnTheTargetGivesAFiniteMatrix) {
  const ViewCamera camera = makeCamera({2, 2, 2}, {2, 2, 2}, 0);
  for (float value : camera.view.element) EXPECT_TRUE(std::isfinite(value));
}

}  // namespace
