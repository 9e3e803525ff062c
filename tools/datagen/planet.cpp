// The ringed planet: banded disc, lit sphere, tilted ring in front of and behind it.
#include "tools/datagen/planet.hpp"

#include <algorithm>
#include <cmath>

namespace datagen {
namespace {

// Weighs each colour by its share of the combined alpha, since Ink is not premultiplied. A front
// alpha of 0.75 over an opaque back gives a = 1 and weights 0.75 and 0.25.
Ink over(Ink front, Ink back) {
  const float a = front.alpha + back.alpha * (1.0f - front.alpha);
  if (a <= 0.0f) return {};
  const float wf = front.alpha / a, wb = back.alpha * (1.0f - front.alpha) / a;
  return {{front.colour.r * wf + back.colour.r * wb, front.colour.g * wf + back.colour.g * wb,
           front.colour.b * wf + back.colour.b * wb},
          a};
}

}  // namespace

Ink ringedPlanet(float u, float v, const PlanetLook& look) {
  const float c = std::cos(look.ringTilt), s = std::sin(look.ringTilt);
  const float ringU = u * c + v * s;
  // In the ring's own axes the short one is stretched 4.2 times, so the flat ellipse becomes a
  // circle and one radius test suffices. An outer radius of 2.05 thus reaches only about 0.49
  // along that axis.
  const float ringV = (-u * s + v * c) * 4.2f;
  const float ringD = std::sqrt(ringU * ringU + ringV * ringV);
  Ink ring;
  if (ringD > look.ringInner && ringD < look.ringOuter) {
    const float band = 0.55f + 0.45f * std::sin(ringD * 16.5f);
    ring = {mix(look.ringWarm, look.ringCool, band), look.ringOpacity};
  }
  Ink disc;
  const float d = std::sqrt(u * u + v * v);
  if (d < 1.0f) {
    const float nz = std::sqrt(std::max(0.0f, 1.0f - d * d));
    // (u, v, nz) is the sphere's unit normal, and the bracket its dot product with a light
    // direction. At the centre nz = 1, so light is 0.15 + 0.85 * 0.6 = 0.66.
    const float light = std::clamp(0.15f + 0.85f * (-u * 0.7f + nz * 0.6f - v * 0.2f), 0.0f, 1.0f);
    const float bands = 0.5f + 0.5f * std::sin(v * 12.6f + std::sin(u * 2.7f) * 2.0f);
    disc = {scaled(mix(look.dark, look.light, bands), 0.12f + 0.95f * light), 1.0f};
  }
  // v points down, so a positive ringV is the ring's near half, which goes in front.
  return ringV > 0 ? over(ring, disc) : over(disc, ring);
}

Ink planetPixel(float x, float y, float cx, float cy, float radius, float pixelAspect, const PlanetLook& look, int samples) {
  Colour sum;
  float alpha = 0.0f;
  for (int sy = 0; sy < samples; ++sy) {
    for (int sx = 0; sx < samples; ++sx) {
      const float px = x + (static_cast<float>(sx) + 0.5f) / static_cast<float>(samples);
      const float py = y + (static_cast<float>(sy) + 0.5f) / static_cast<float>(samples);
      const Ink ink = ringedPlanet((px - cx) / radius, (py - cy) * pixelAspect / radius, look);
      // Weighting by alpha keeps empty samples from darkening the edge: with 4 of 16 samples
      // opaque, the colour is the mean of those 4 and the alpha 0.25.
      sum = {sum.r + ink.colour.r * ink.alpha, sum.g + ink.colour.g * ink.alpha, sum.b + ink.colour.b * ink.alpha};
      alpha += ink.alpha;
    }
  }
  if (alpha <= 0.0f) return {};
  return {scaled(sum, 1.0f / alpha), alpha / static_cast<float>(samples * samples)};
}

void paintPlanet(Canvas& canvas, float cx, float cy, float radius, float pixelAspect, const PlanetLook& look, int samples) {
  // Only the ring's outer radius sets the box, so ringOuter must not fall below the disc's radius
  // of 1.
  const float reach = radius * look.ringOuter + 1.0f;
  const int x0 = std::max(0, static_cast<int>(std::floor(cx - reach)));
  const int x1 = std::min(canvas.width() - 1, static_cast<int>(std::ceil(cx + reach)));
  const int y0 = std::max(0, static_cast<int>(std::floor(cy - reach / pixelAspect)));
  const int y1 = std::min(canvas.height() - 1, static_cast<int>(std::ceil(cy + reach / pixelAspect)));
  // A planet wholly off the canvas gives an empty range, which must not become a mask size.
  if (x0 > x1 || y0 > y1) return;
  Mask coverage(x1 - x0 + 1, y1 - y0 + 1);
  std::vector<Colour> colours(coverage.value.size());
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const Ink ink = planetPixel(static_cast<float>(x), static_cast<float>(y), cx, cy, radius, pixelAspect, look, samples);
      const std::size_t i = static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(coverage.width) + static_cast<std::size_t>(x - x0);
      coverage.value[i] = ink.alpha;
      colours[i] = ink.colour;
    }
  }
  canvas.paint(coverage, x0, y0, [&](int x, int y) {
    return colours[static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(coverage.width) + static_cast<std::size_t>(x - x0)];
  });
}

}  // namespace datagen
