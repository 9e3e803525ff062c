// The tunnel's ray caster: one ray per grid point from a pinhole camera, hitting a
// tube around the z axis whose radius ripples with the angle around the axis; each
// hit becomes a map position and a distance shade.
#pragma once

#include "effects/common/vectors.hpp"
#include "effects/tunnel/shaded_grid.hpp"

// Fills every grid point for a camera at eye turned by angles. The tube's radius is
// baseRadius + amplitude * sin(lobes * phi + 10 * phaseArg), phi the angle of the ray
// around the axis. Fills the rotation cache first; not re-entrant. Casts rays in the
// widest vector lanes processor::vectorLevel() allows; every level gives the same grid.
void castTunnelGrid(TunnelGrid& grid, float baseRadius, const Vector3& eye, const Vector3& angles, float phaseArg,
                    float lobes, float amplitude);

// The same grid cast one ray at a time with the scalar steps: the path for settings the
// lanes do not take, and the reference the lanes are checked against.
void castTunnelGridRayByRay(TunnelGrid& grid, float baseRadius, const Vector3& eye, const Vector3& angles,
                            float phaseArg, float lobes, float amplitude);

// Turns v in place by the angles of the last castTunnelGrid, in three stages of the
// form (p * c + q * s, p * s - q * c): each stage mirrors as well as turns.
void rotateByAngles(Vector3& v);

// The grid point of one ray: direction is already turned and of unit length. A ray
// that misses the wall gives (u 128.0, v 128.0, shade 0); a ray with no hit distance
// (one parallel to the axis) gives (u 0, v 0, shade 1.0).
TunnelPoint traceTunnelRay(const Vector3& direction, const Vector3& eye, float baseRadius, float phaseArg,
                           float lobes, float amplitude);
