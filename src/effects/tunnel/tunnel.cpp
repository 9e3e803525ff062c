// Tunnel entry point: the camera pose from the time, the grid cast for it and the
// frame filled from the grid.
#include "effects/tunnel/tunnel.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "effects/tunnel/shaded_grid.hpp"
#include "effects/tunnel/tunnel_caster.hpp"
#include "platform/clock.hpp"
#include "platform/surface.hpp"

namespace {

// Pitches are in bytes, four per pixel: 320 * 4 = 1280 and 256 * 4 = 1024.
constexpr int kTargetPitch = kTunnelFrameWidth * 4;
constexpr int kMapPitch = kTunnelMapSide * 4;

constexpr double kTimeUnitsPerSecond = 35.0;
constexpr double kTurnPerTimeUnit = 0.01;          // radians
constexpr double kEyeStartZ = -256.0;
constexpr double kEyeTravelPerTimeUnit = -4000.0;  // toward -z
constexpr float kBaseRadius = 40000.0f;
// A whole number, so the ripple meets itself without a seam after a full turn around the axis.
constexpr float kLobes = 5.0f;
// Half of kBaseRadius, so the wall radius stays between 20000 and 60000 and never reaches the axis
// the eye travels on.
constexpr double kRippleDepth = 20000.0;

// Every pixel the mapper writes or reads lies inside these surfaces.
bool acceptsTarget(Surface& target) {
  // Pitch and width must match exactly because the mapper steps 320 words per row; extra height is
  // accepted and those rows stay untouched.
  return target.pitch() == kTargetPitch && target.width() == kTunnelFrameWidth &&
         target.height() >= kTunnelFrameHeight;
}

bool acceptsMap(const Surface& map) {
  return map.pitch() == kMapPitch && map.width() == kTunnelMapSide && map.height() == kTunnelMapSide;
}

}  // namespace

int drawTunnelAt(Surface& target, Surface& map, double seconds) {
  if (!acceptsTarget(target)) return 1;
  auto* targetPixels = static_cast<std::uint32_t*>(target.lock());
  if (targetPixels == nullptr) return 1;
  if (!acceptsMap(map)) return 1;
  const auto* mapTexels = static_cast<const std::uint32_t*>(map.lock());
  if (mapTexels == nullptr) return 1;

  const double timeUnits = kTimeUnitsPerSecond * seconds;
  // At one second timeUnits is 35, so turn is 0.35 radians and the eye's z is -256 - 140000 =
  // -140256.
  const auto turn = static_cast<float>(kTurnPerTimeUnit * timeUnits);
  const Vector3 angles{turn, turn, 0.0f};
  const Vector3 eye{0.0f, 0.0f, static_cast<float>(kEyeStartZ + kEyeTravelPerTimeUnit * timeUnits)};
  const auto amplitude = static_cast<float>(kRippleDepth * std::sin(static_cast<double>(turn)));

  // The nothrow form turns a failed allocation into a null pointer, hence a return of 1 instead of
  // an exception.
  const std::unique_ptr<TunnelGrid> grid(new (std::nothrow) TunnelGrid);
  if (!grid) return 1;
  castTunnelGrid(*grid, kBaseRadius, eye, angles, 2.0f * turn, kLobes, amplitude);
  mapShadedGrid(*grid, targetPixels, mapTexels);
  return 0;
}

int drawTunnel(Surface& target, Surface& map) { return drawTunnelAt(target, map, secondsSinceStart()); }
