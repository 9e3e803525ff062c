// The tunnel's rays two, four or eight at a time in vector lanes. The float steps are the
// scalar ones lane by lane; atan2 and sin come from the lanes' own series, whose error
// is bounded, and a ray is finished by the scalar steps whenever a value it turns
// into an integer or a float lies within that bound of where the result would change.
#pragma once

#include <cstddef>

#include "effects/tunnel/shaded_grid.hpp"
#include "effects/tunnel/tunnel_ray_steps.hpp"
#include "platform/processor_features.hpp"

namespace tunnel_lanes {

// How far the lanes' atan2 (finite arguments, not both zero, magnitudes within
// 2^-900 .. 2^900) and sin (|argument| <= kSineArgumentLimit) may lie from the C
// library's, in absolute terms. The lanes' own error is about 7e-16 (atan2) and
// 4e-16 (sin), the library's within one unit in the last place; the bounds used
// leave a factor of several on top. See tunnel_lanes.cpp for the derivation.
inline constexpr double kAtan2Difference = 1e-14;
inline constexpr double kSineDifference = 1e-14;
inline constexpr double kSineArgumentLimit = 1e6;

// The rays of one grid after the first stage of the rotation, row after row, with
// the constants of the remaining stages (see GridRotation in tunnel_caster.cpp).
struct TurnedRays {
  static constexpr int kCount = TunnelGrid::kRows * TunnelGrid::kColumns;
  // Room for a whole last chunk of lanes (at most 64).
  static constexpr int kCapacity = (kCount + 63) / 64 * 64;

  alignas(64) float columnPlusRow[kCapacity];   // x * cx + y * sx
  alignas(64) float columnMinusRow[kCapacity];  // x * sx - y * cx
  float sx, cx, sy, cy, sz, cz;
  float depthSin, depthCos;  // z * sy, z * cy
};

// Whether the lanes take a grid with these settings: every one finite and the ripple's
// argument within the lanes' sine. Other grids are cast by the scalar steps alone.
bool lanesTake(const tunnel_steps::CastSettings& cast, const TurnedRays& rays);

#if VANTRELLE_SSE2_VECTORS()

// Fills the grid from the rays at the given level (Baseline for SSE2's two lanes, Avx2
// or Avx512; the caller checks that the processor has it and that lanesTake holds).
// The grid comes out exactly as the scalar steps would make it.
void castInLanes(processor::VectorLevel level, const TurnedRays& rays, const tunnel_steps::CastSettings& cast,
                 TunnelGrid& grid);

// The lanes' atan2(y, x) and sin at the given level, over arrays; for checking their
// error bounds.
void atan2InLanes(processor::VectorLevel level, const double* y, const double* x, double* out, std::size_t count);
void sineInLanes(processor::VectorLevel level, const double* argument, double* out, std::size_t count);

#endif  // VANTRELLE_SSE2_VECTORS()

}  // namespace tunnel_lanes
