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
// camera inside the tube, the wall behind it along d. For 2A > 0 that is always the
// second, rounding included, since sqrt(D) >= 0 and rounding keeps the order of the
// numerators. A ray parallel to the axis (A = 0) has no hit distance and is left
// not-a-number, which the conversions turn into map position 0 and the lightest
// shade; so is a ray whose direction is not a number.
inline bool wallDistance(const Vector3& d, float radius, const CastSettings& cast, float& distance) {
  const float a = d.x * d.x + d.y * d.y;
  const float b = 2.0f * (cast.eye.x * d.x + cast.eye.y * d.y);
  const float c = cast.eyeDistanceSquared - radius * radius;
  const float discriminant = b * b - 4.0f * a * c;
  if (discriminant < 0.0f) return false;
  distance = std::numeric_limits<float>::quiet_NaN();
  const double twoA = 2.0 * static_cast<double>(a);
  if (twoA > 0.0) distance = static_cast<float>((-b - std::sqrt(static_cast<double>(discriminant))) / twoA);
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

constexpr TunnelPoint kMissedWall{128 << 16, 128 << 16, 0};

// The rotation applied to a grid ray (8j - 168, 8i - 108, 156): each product of a
// component with a sine or cosine depends on the column alone, the row alone or
// neither, so the products are formed once per frame, per column and per row and
// only the sums are left per ray. The sums are the same as rotateByAngles forms.
struct GridRotation {
  float columnCos[TunnelGrid::kColumns];  // x * cx
  float columnSin[TunnelGrid::kColumns];  // x * sx
  float depthSin;                         // z * sy
  float depthCos;                         // z * cy

  GridRotation() {
    for (int j = 0; j < TunnelGrid::kColumns; ++j) {
      const auto x = static_cast<float>(kGridSpacing * j - kCentreX);
      columnCos[j] = x * rotation.cx;
      columnSin[j] = x * rotation.sx;
    }
    depthSin = kFocalLength * rotation.sy;
    depthCos = kFocalLength * rotation.cy;
  }

  Vector3 ray(int j, float rowSin, float rowCos) const {
    const float a1 = columnCos[j] + rowSin;
    const float b1 = columnSin[j] - rowCos;
    const float x = a1 * rotation.cy + depthSin;
    const float d1 = a1 * rotation.sy - depthCos;
    return {x, b1 * rotation.cz + d1 * rotation.sz, b1 * rotation.sz - d1 * rotation.cz};
  }
};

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
  const CastSettings cast(eye, baseRadius, phaseArg, lobes, amplitude);
  const float radius = wallRadius(std::sin(rippleArgument(direction, cast)), cast);
  float distance;
  if (!wallDistance(direction, radius, cast, distance)) return kMissedWall;
  WallHit hit = wallHit(direction, distance, cast);
  hit.point.v = mapRow(aroundAxis(hit.x, hit.y));
  return hit.point;
}

void castTunnelGrid(TunnelGrid& grid, float baseRadius, const Vector3& eye, const Vector3& angles, float phaseArg,
                    float lobes, float amplitude) {
  rotation.sx = static_cast<float>(std::sin(static_cast<double>(angles.x)));
  rotation.sy = static_cast<float>(std::sin(static_cast<double>(angles.y)));
  rotation.sz = static_cast<float>(std::sin(static_cast<double>(angles.z)));
  rotation.cx = static_cast<float>(std::cos(static_cast<double>(angles.x)));
  rotation.cy = static_cast<float>(std::cos(static_cast<double>(angles.y)));
  rotation.cz = static_cast<float>(std::cos(static_cast<double>(angles.z)));

  const CastSettings cast(eye, baseRadius, phaseArg, lobes, amplitude);
  const GridRotation turn;
  // A row's rays go through each stage together rather than one ray after another:
  // the rays are independent, so the processor overlaps the long mathematical
  // functions of neighbouring rays instead of waiting on each in turn.
  constexpr int kRayCount = TunnelGrid::kColumns;
  Vector3 direction[kRayCount];
  double rippleArg[kRayCount];
  float radius[kRayCount];
  float distance[kRayCount];
  bool hitsWall[kRayCount];
  WallHit hit[kRayCount];
  double around[kRayCount];
  for (int i = 0; i < TunnelGrid::kRows; ++i) {
    const auto y = static_cast<float>(kGridSpacing * i - kCentreY);
    const float rowSin = y * rotation.sx;
    const float rowCos = y * rotation.cx;
    for (int j = 0; j < kRayCount; ++j) direction[j] = turn.ray(j, rowSin, rowCos).normalized();
    for (int j = 0; j < kRayCount; ++j) rippleArg[j] = rippleArgument(direction[j], cast);
    for (int j = 0; j < kRayCount; ++j) radius[j] = wallRadius(std::sin(rippleArg[j]), cast);
    for (int j = 0; j < kRayCount; ++j) {
      hitsWall[j] = wallDistance(direction[j], radius[j], cast, distance[j]);
      if (hitsWall[j]) hit[j] = wallHit(direction[j], distance[j], cast);
    }
    for (int j = 0; j < kRayCount; ++j)
      if (hitsWall[j]) around[j] = aroundAxis(hit[j].x, hit[j].y);
    TunnelPoint* row = &grid.at(i, 0);
    for (int j = 0; j < kRayCount; ++j) {
      if (hitsWall[j]) {
        row[j] = hit[j].point;
        row[j].v = mapRow(around[j]);
      } else {
        row[j] = kMissedWall;
      }
    }
  }
}
