// Ray casting of the tunnel grid: camera rays, the quadric of the rippled tube, and
// the hit's map column (depth), map row (angle around the axis) and shade (distance).
#include "effects/tunnel/tunnel_caster.hpp"

#include <cmath>

#include "effects/tunnel/tunnel_lanes.hpp"
#include "effects/tunnel/tunnel_ray_steps.hpp"
#include "platform/processor_features.hpp"

namespace {

// Sines and cosines of the three angles, computed once per grid and read by every
// rotation of that grid.
struct RotationCache {
  float sx = 0.0f, sy = 0.0f, sz = 0.0f;
  float cx = 1.0f, cy = 1.0f, cz = 1.0f;
};
RotationCache rotation;

using namespace tunnel_steps;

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

  // The first stage's sums of every ray, row after row, for the vector lanes, which
  // form the later stages themselves.
  void fillTurnedRays(tunnel_lanes::TurnedRays& rays) const {
    int k = 0;
    for (int i = 0; i < TunnelGrid::kRows; ++i) {
      const auto y = static_cast<float>(kGridSpacing * i - kCentreY);
      const float rowSin = y * rotation.sx;
      const float rowCos = y * rotation.cx;
      for (int j = 0; j < TunnelGrid::kColumns; ++j, ++k) {
        rays.columnPlusRow[k] = columnCos[j] + rowSin;
        rays.columnMinusRow[k] = columnSin[j] - rowCos;
      }
    }
    for (; k < tunnel_lanes::TurnedRays::kCapacity; ++k) rays.columnPlusRow[k] = rays.columnMinusRow[k] = 0.0f;
    rays.sx = rotation.sx;
    rays.cx = rotation.cx;
    rays.sy = rotation.sy;
    rays.cy = rotation.cy;
    rays.sz = rotation.sz;
    rays.cz = rotation.cz;
    rays.depthSin = depthSin;
    rays.depthCos = depthCos;
  }
};

// Casts the grid in the widest vector lanes the level allows (SSE2's two at the
// baseline) when the settings suit them; false leaves the grid to the scalar steps.
bool castInLanes([[maybe_unused]] const GridRotation& turn, [[maybe_unused]] const CastSettings& cast,
                 [[maybe_unused]] TunnelGrid& grid) {
#if VANTRELLE_SSE2_VECTORS()
  tunnel_lanes::TurnedRays rays;
  turn.fillTurnedRays(rays);
  if (!tunnel_lanes::lanesTake(cast, rays)) return false;
  tunnel_lanes::castInLanes(processor::vectorLevel(), rays, cast, grid);
  return true;
#else
  return false;
#endif
}

void fillRotationCache(const Vector3& angles) {
  rotation.sx = static_cast<float>(std::sin(static_cast<double>(angles.x)));
  rotation.sy = static_cast<float>(std::sin(static_cast<double>(angles.y)));
  rotation.sz = static_cast<float>(std::sin(static_cast<double>(angles.z)));
  rotation.cx = static_cast<float>(std::cos(static_cast<double>(angles.x)));
  rotation.cy = static_cast<float>(std::cos(static_cast<double>(angles.y)));
  rotation.cz = static_cast<float>(std::cos(static_cast<double>(angles.z)));
}

// The grid ray by ray with the scalar steps.
void castRayByRay(const GridRotation& turn, const CastSettings& cast, TunnelGrid& grid) {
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
  return traceRay(direction, CastSettings(eye, baseRadius, phaseArg, lobes, amplitude));
}

void castTunnelGrid(TunnelGrid& grid, float baseRadius, const Vector3& eye, const Vector3& angles, float phaseArg,
                    float lobes, float amplitude) {
  fillRotationCache(angles);
  const CastSettings cast(eye, baseRadius, phaseArg, lobes, amplitude);
  const GridRotation turn;
  if (castInLanes(turn, cast, grid)) return;
  castRayByRay(turn, cast, grid);
}

void castTunnelGridRayByRay(TunnelGrid& grid, float baseRadius, const Vector3& eye, const Vector3& angles,
                            float phaseArg, float lobes, float amplitude) {
  fillRotationCache(angles);
  const CastSettings cast(eye, baseRadius, phaseArg, lobes, amplitude);
  castRayByRay(GridRotation(), cast, grid);
}
