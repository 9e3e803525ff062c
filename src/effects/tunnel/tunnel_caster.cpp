// Ray casting of the tunnel grid: camera rays, the quadric of the rippled tube, and
// the hit's map column (depth), map row (angle around the axis) and shade (distance).
#include "effects/tunnel/tunnel_caster.hpp"

#include <cmath>
#include <limits>

#include "effects/common/float_convert.hpp"

namespace {

// Sines and cosines of the three angles, computed once per grid and read by every
// rotation of that grid.
struct RotationCache {
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  float cx = 1.0f, cy = 1.0f, cz = 1.0f;
};
RotationCache rotation;

// The pinhole camera: focal length 156 pixels, optical centre at pixel (168, 108),
// eight pixels right of and below the frame's centre.
constexpr float kFocalLength = 156.0f;
constexpr int kCentreX = 168;
constexpr int kCentreY = 108;
constexpr int kGridSpacing = 8;

constexpr double kFixedOne = 65536.0;
// One map column per 500 units of depth.
constexpr double kColumnsPerUnit = 0.002;
// Map rows per radian around the axis; the divisor is the tunnel's own rounded pi.
constexpr double kRowsPerHalfTurn = 256.0;
constexpr double kHalfTurn = 3.14159;
constexpr float kLightestShade = 1.0f;
constexpr float kDarkestShade = 255.0f;

}  // namespace

void rotateByAngles(Vector3& v) {
  const float a1 = v.x * rotation.cx + v.y * rotation.sx;
  const float b1 = v.x * rotation.sx - v.y * rotation.cx;
  const float x = a1 * rotation.cy + v.z * rotation.sy;
  const float d1 = a1 * rotation.sy - v.z * rotation.cy;
  const float y = b1 * rotation.cz + d1 * rotation.sz;
  const float z = b1 * rotation.sz - d1 * rotation.cz;
  v.set(x, y, z);
}

TunnelPoint traceTunnelRay(const Vector3& direction, const Vector3& eye, float baseRadius, float phaseArg,
                           float lobes, float amplitude) {
  const Vector3& d = direction;
  const float a = d.x * d.x + d.y * d.y;
  const float b = 2.0f * (eye.x * d.x + eye.y * d.y);
  const float e = eye.x * eye.x + eye.y * eye.y;
  // The angle is measured from the +y axis toward +x: x in atan2's first place.
  const double phi = std::atan2(static_cast<double>(d.x), static_cast<double>(d.y));
  const float radius = static_cast<float>(
      baseRadius + amplitude * std::sin(static_cast<double>(lobes) * phi + 10.0 * static_cast<double>(phaseArg)));
  const float c = e - radius * radius;
  const float discriminant = b * b - 4.0f * a * c;

  TunnelPoint point;
  if (discriminant < 0.0f) {
    point.u = 128 << 16;
    point.v = 128 << 16;
    point.shade = 0;
    return point;
  }

  // A ray parallel to the axis has no hit distance; it is left not-a-number, which
  // the conversions below turn into map position 0 and the lightest shade.
  float distance = std::numeric_limits<float>::quiet_NaN();
  const double twoA = 2.0 * static_cast<double>(a);
  if (twoA != 0.0) {
    const double root = std::sqrt(static_cast<double>(discriminant));
    const auto t1 = static_cast<float>((root - b) / twoA);
    const auto t2 = static_cast<float>((-b - root) / twoA);
    // The smaller root: for a camera inside the tube, the wall behind it along d.
    distance = t1 < t2 ? t1 : t2;
  }

  const Vector3 hit = eye.plus(d.scaled(distance));
  point.u = wrapToInt32(std::fabs(static_cast<double>(hit.z)) * kColumnsPerUnit * kFixedOne);
  // The absolute value folds the angle, so the two halves of the tube mirror the map.
  const double around = std::atan2(static_cast<double>(hit.y), static_cast<double>(hit.x));
  point.v = wrapToInt32(std::fabs(around * kRowsPerHalfTurn / kHalfTurn) * kFixedOne);

  // Distance is negative along d, so the shade grows with the distance of the hit.
  auto shade = static_cast<float>(-0.001 * static_cast<double>(distance) - 100.0);
  if (shade > kDarkestShade) shade = kDarkestShade;
  if (!(shade >= kLightestShade)) shade = kLightestShade;
  point.shade = wrapToInt32(static_cast<double>(shade) * kFixedOne);
  return point;
}

void castTunnelGrid(TunnelGrid& grid, float baseRadius, const Vector3& eye, const Vector3& angles, float phaseArg,
                    float lobes, float amplitude) {
  rotation.sx = static_cast<float>(std::sin(static_cast<double>(angles.x)));
  rotation.sy = static_cast<float>(std::sin(static_cast<double>(angles.y)));
  rotation.sz = static_cast<float>(std::sin(static_cast<double>(angles.z)));
  rotation.cx = static_cast<float>(std::cos(static_cast<double>(angles.x)));
  rotation.cy = static_cast<float>(std::cos(static_cast<double>(angles.y)));
  rotation.cz = static_cast<float>(std::cos(static_cast<double>(angles.z)));

  for (int i = 0; i < TunnelGrid::kRows; ++i) {
    for (int j = 0; j < TunnelGrid::kColumns; ++j) {
      Vector3 ray{static_cast<float>(kGridSpacing * j - kCentreX), static_cast<float>(kGridSpacing * i - kCentreY),
                  kFocalLength};
      rotateByAngles(ray);
      grid.at(i, j) = traceTunnelRay(ray.normalized(), eye, baseRadius, phaseArg, lobes, amplitude);
    }
  }
}
