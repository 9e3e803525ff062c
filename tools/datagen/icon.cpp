// The icon, drawn as a function of the position on a unit square and supersampled per
// pixel, so that each size is drawn, not scaled.
#include "tools/datagen/icon.hpp"

#include <algorithm>
#include <cmath>

#include "tools/datagen/planet.hpp"

namespace datagen {
namespace {

constexpr float kMargin = 0.03f;  // around the tile, in icon widths
constexpr float kCorner = 0.2f;   // the tile's corner radius

// Whether (u, v) on the unit square lies on the rounded tile.
bool onTile(float u, float v) {
  const float lo = kMargin + kCorner, hi = 1.0f - kMargin - kCorner;
  const float du = u - std::clamp(u, lo, hi), dv = v - std::clamp(v, lo, hi);
  return du * du + dv * dv <= kCorner * kCorner;
}

// The tile's sky: night above, the afterglow low down, a dark ridge along the bottom.
Colour sky(float u, float v) {
  Colour c = v < 0.55f ? mix(rgb(14, 10, 48), rgb(92, 38, 112), v / 0.55f) : mix(rgb(92, 38, 112), rgb(240, 120, 92), (v - 0.55f) / 0.3f);
  if (v > 0.85f) c = rgb(240, 120, 92);
  const float ridge = 0.83f - 0.035f * std::sin(u * 9.0f + 0.6f) - 0.02f * std::sin(u * 23.0f);
  if (v > ridge) c = rgb(40, 18, 56);
  return c;
}

// A few fixed stars, each a small soft dot in the upper sky.
float starlight(float u, float v) {
  constexpr float kStars[][2] = {{0.2f, 0.18f}, {0.78f, 0.14f}, {0.86f, 0.42f}, {0.14f, 0.5f}, {0.6f, 0.08f}};
  float light = 0.0f;
  for (const auto& star : kStars) {
    const float d = std::hypot(u - star[0], v - star[1]);
    light = std::max(light, std::clamp(1.0f - d / 0.018f, 0.0f, 1.0f));
  }
  return light;
}

}  // namespace

std::vector<std::uint32_t> renderIcon(int size) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0u);
  // Enough samples that even the largest icon's edges are smooth.
  const int samples = size <= 32 ? 12 : size <= 64 ? 8 : 4;
  PlanetLook look;
  look.ringOuter = 1.95f;
  look.ringOpacity = 0.9f;
  constexpr float kPlanetU = 0.5f, kPlanetV = 0.45f, kPlanetRadius = 0.23f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float r = 0, g = 0, b = 0, coverage = 0;
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          const float u = (static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / static_cast<float>(samples)) / static_cast<float>(size);
          const float v = (static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / static_cast<float>(samples)) / static_cast<float>(size);
          const Ink planet = ringedPlanet((u - kPlanetU) / kPlanetRadius, (v - kPlanetV) / kPlanetRadius, look);
          if (!onTile(u, v) && planet.alpha <= 0.0f) continue;
          Colour c = onTile(u, v) ? mix(sky(u, v), rgb(255, 250, 235), starlight(u, v)) : planet.colour;
          c = mix(c, planet.colour, planet.alpha);
          const float a = onTile(u, v) ? 1.0f : planet.alpha;
          r += c.r * a, g += c.g * a, b += c.b * a, coverage += a;
        }
      }
      if (coverage <= 0.0f) continue;
      auto byte = [](float value) { return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); };
      const float n = static_cast<float>(samples * samples);
      pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)] =
          (byte(coverage / n) << 24) | (byte(r / coverage) << 16) | (byte(g / coverage) << 8) | byte(b / coverage);
    }
  }
  return pixels;
}

}  // namespace datagen
