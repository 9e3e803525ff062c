// The steps of one tunnel ray in plain scalar arithmetic: ripple, wall distance, hit,
// map position and shade. The grid caster runs them ray by ray; the vector lanes
// reproduce them operation for operation and hand awkward rays back to them.
#pragma once

#include <cmath>
#include <cstdint>

#include "effects/common/float_convert.hpp"
#include "effects/common/vectors.hpp"
#include "effects/tunnel/shaded_grid.hpp"

namespace tunnel_steps {

// The pinhole camera: focal length 156 pixels, optical centre at pixel (168, 108),
// eight pixels right of and below the frame's centre.
inline constexpr float kFocalLength = 156.0f;
inline constexpr int kCentreX = 168;
inline constexpr int kCentreY = 108;
inline constexpr int kGridSpacing = 8;

inline constexpr double kFixedOne = 65536.0;
// One map column per 500 units of depth.
inline constexpr double kColumnsPerUnit = 0.002;
// Map rows per radian around the axis; the divisor is the tunnel's own rounded pi.
inline constexpr double kRowsPerHalfTurn = 256.0;
inline constexpr double kHalfTurn = 3.14159;
inline constexpr float kLightestShade = 1.0f;
inline constexpr float kDarkestShade = 255.0f;

// The parts of a ray's work that are the same for every ray of a grid.
struct CastSettings {
  Vector3 eye;
  float baseRadius;
  float amplitude;
  double lobes;
  double phase;  // 10 * phaseArg
  float eyeDistanceSquared;

  CastSettings(const Vector3& eyeAt, float radius, float phaseArg, float lobeCount, float rippleDepth)
      : eye(eyeAt),
        baseRadius(radius),
        amplitude(rippleDepth),
        lobes(static_cast<double>(lobeCount)),
        phase(10.0 * static_cast<double>(phaseArg)),
        eyeDistanceSquared(eyeAt.x * eyeAt.x + eyeAt.y * eyeAt.y) {}
};

// The argument of the ripple's sine; the angle around the axis is measured from +y
// toward +x, so x takes atan2's first place.
inline double rippleArgument(const Vector3& d, const CastSettings& cast) {
  return cast.lobes * std::atan2(static_cast<double>(d.x), static_cast<double>(d.y)) + cast.phase;
}

inline float wallRadius(double rippleSine, const CastSettings& cast) {
  return static_cast<float>(cast.baseRadius + cast.amplitude * rippleSine);
}

// The distance along d to the wall, or false when the ray misses it. Of the two
// roots (sqrt(D) - B) / 2A and (-B - sqrt(D)) / 2A the smaller is taken: for the
// camera inside the tube, the wall behind it along d. That is always the second,
// rounding included. For 2A > 0, sqrt(D) >= 0 and rounding keeps the order of the
// numerators. For A = 0 (A is a sum of squares, never below +0) both are quotients by
// +0, and the first is less only if it is -infinity and the second +infinity, which
// would need B > sqrt(D) and -B > sqrt(D) at once. So a ray parallel to the axis, or
// one whose A underflows, takes (-B - sqrt(D)) / 0: -infinity for B > 0 (the far end
// of the tube, the darkest shade), and not a number for B = 0 or B < 0, which the
// conversions turn into map position 0 and the lightest shade; so does a direction
// that is not a number.
inline bool wallDistance(const Vector3& d, float radius, const CastSettings& cast, float& distance) {
  const float a = d.x * d.x + d.y * d.y;
  const float b = 2.0f * (cast.eye.x * d.x + cast.eye.y * d.y);
  const float c = cast.eyeDistanceSquared - radius * radius;
  const float discriminant = b * b - 4.0f * a * c;
  if (discriminant < 0.0f) return false;
  const double twoA = 2.0 * static_cast<double>(a);
  distance = static_cast<float>((-b - std::sqrt(static_cast<double>(discriminant))) / twoA);
  return true;
}

struct WallHit {
  float x, y;
  TunnelPoint point;  // u and shade; v follows from x and y
};

inline WallHit wallHit(const Vector3& d, float distance, const CastSettings& cast) {
  WallHit hit;
  hit.x = cast.eye.x + d.x * distance;
  hit.y = cast.eye.y + d.y * distance;
  const float z = cast.eye.z + d.z * distance;
  hit.point.u = wrapToInt32(std::fabs(static_cast<double>(z)) * kColumnsPerUnit * kFixedOne);
  // Distance is negative along d, so the shade grows with the distance of the hit.
  auto shade = static_cast<float>(-0.001 * static_cast<double>(distance) - 100.0);
  if (shade > kDarkestShade) shade = kDarkestShade;
  if (!(shade >= kLightestShade)) shade = kLightestShade;
  hit.point.shade = wrapToInt32(static_cast<double>(shade) * kFixedOne);
  return hit;
}

// The angle of a hit around the axis, with the hit's y in atan2's first place.
inline double aroundAxis(float hitX, float hitY) {
  return std::atan2(static_cast<double>(hitY), static_cast<double>(hitX));
}

// The map row of an angle around the axis: the absolute value folds the angle, so
// the two halves of the tube mirror the map.
inline std::int32_t mapRow(double around) {
  return wrapToInt32(std::fabs(around * kRowsPerHalfTurn / kHalfTurn) * kFixedOne);
}

inline constexpr TunnelPoint kMissedWall{128 << 16, 128 << 16, 0};

// One ray from start to end; direction is already turned and of unit length.
inline TunnelPoint traceRay(const Vector3& direction, const CastSettings& cast) {
  const float radius = wallRadius(std::sin(rippleArgument(direction, cast)), cast);
  float distance;
  if (!wallDistance(direction, radius, cast, distance)) return kMissedWall;
  WallHit hit = wallHit(direction, distance, cast);
  hit.point.v = mapRow(aroundAxis(hit.x, hit.y));
  return hit.point;
}

}  // namespace tunnel_steps
