// Masks, the layered canvas and the finishing of pictures for the data generator.
#include "tools/datagen/raster.hpp"

#include <algorithm>
#include <cmath>

namespace datagen {

Colour mix(Colour a, Colour b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Colour scaled(Colour c, float k) { return {c.r * k, c.g * k, c.b * k}; }
Colour rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }

namespace {
// Clamping comes first because a channel above 255 would spill into its neighbour's bits in
// packColour. 0.5 gives 127.5, rounded to 128.
int toByte(float v) {
  const float clamped = std::clamp(v, 0.0f, 1.0f);
  return static_cast<int>(std::lround(clamped * 255.0f));
}
}  // namespace

std::uint32_t packColour(Colour c) {
  return 0xFF000000u | (static_cast<std::uint32_t>(toByte(c.r)) << 16) | (static_cast<std::uint32_t>(toByte(c.g)) << 8) |
         static_cast<std::uint32_t>(toByte(c.b));
}

// Each output pixel takes the strongest nearby coverage, faded by distance. With radius 2, a full
// pixel 2 away contributes 0.5 and one 2.5 away nothing, so the reach of 3 misses none.
Mask dilate(const Mask& mask, float radius) {
  Mask out(mask.width, mask.height);
  const int reach = static_cast<int>(std::ceil(radius + 1.0f));
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      float best = 0.0f;
      // Coverage and edge are both at most 1, so once best is 1 no further row can raise it.
      for (int dy = -reach; dy <= reach && best < 1.0f; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
          const float m = mask.at(x + dx, y + dy);
          if (m <= 0.0f) continue;
          const float sy = static_cast<float>(dy) * kPixelAspect;
          const float d = std::sqrt(static_cast<float>(dx * dx) + sy * sy);
          const float edge = std::clamp(radius + 0.5f - d, 0.0f, 1.0f);
          best = std::max(best, m * edge);
        }
      }
      out.ref(x, y) = best;
    }
  }
  return out;
}

// Each pass averages along rows into b, then along columns back into a, so a holds the result
// after every pass. Pixels outside count as 0 while the divisor stays fixed, so coverage fades
// near the mask's border; three passes spread it by up to 3 * radius pixels, which needs that much
// margin.
Mask blur(const Mask& mask, int radius) {
  if (radius <= 0) return mask;
  Mask a = mask;
  Mask b(mask.width, mask.height);
  const float norm = 1.0f / static_cast<float>(2 * radius + 1);
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        float sum = 0.0f;
        for (int k = -radius; k <= radius; ++k) sum += a.at(x + k, y);
        b.ref(x, y) = sum * norm;
      }
    }
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        float sum = 0.0f;
        for (int k = -radius; k <= radius; ++k) sum += b.at(x, y + k);
        a.ref(x, y) = sum * norm;
      }
    }
  }
  return a;
}

// Reads backwards from the target: what moves past the border is lost, and the vacated pixels are
// 0.
Mask shifted(const Mask& mask, int dx, int dy) {
  Mask out(mask.width, mask.height);
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x) out.ref(x, y) = mask.at(x - dx, y - dy);
  return out;
}

Mask unite(const Mask& a, const Mask& b) {
  Mask out = a;
  for (std::size_t i = 0; i < out.value.size() && i < b.value.size(); ++i) out.value[i] = std::max(a.value[i], b.value[i]);
  return out;
}

Mask roundedRect(int width, int height, float x0, float y0, float x1, float y1, float radius) {
  Mask out(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Signed distance to the rounded box, sampled at the pixel centre, measured in
      // screen proportions (rows scaled by the pixel aspect).
      const float px = static_cast<float>(x) + 0.5f;
      const float py = (static_cast<float>(y) + 0.5f) * kPixelAspect;
      // The nearest point of the box shrunk by the radius on each side. The box must measure at
      // least 2 * radius both ways in screen proportions, or std::clamp gets its bounds in the
      // wrong order.
      const float cx = std::clamp(px, x0 + radius, x1 - radius);
      const float cy = std::clamp(py, y0 * kPixelAspect + radius, y1 * kPixelAspect - radius);
      const float dx = px - cx;
      const float dy = py - cy;
      const float d = std::sqrt(dx * dx + dy * dy) - radius;
      // A pixel centre exactly on the outline gets 0.5. Within the shrunk box d is -radius, so
      // full coverage there takes a radius of at least 0.5.
      out.ref(x, y) = std::clamp(0.5f - d, 0.0f, 1.0f);
    }
  }
  return out;
}

Mask disc(int width, int height, float cx, float cy, float radius) {
  Mask out(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - cx;
      const float dy = (static_cast<float>(y) + 0.5f - cy) * kPixelAspect;
      out.ref(x, y) = std::clamp(radius + 0.5f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
    }
  }
  return out;
}

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      colour_(static_cast<std::size_t>(width) * height),
      alpha_(static_cast<std::size_t>(width) * height, 0.0f) {}

// The offset may be negative, as pixels off the canvas are skipped. colourAt receives canvas
// coordinates, not mask ones, and is called only where coverage is above 0.
void Canvas::paint(const Mask& mask, int ox, int oy, const std::function<Colour(int, int)>& colourAt, float opacity) {
  for (int my = 0; my < mask.height; ++my) {
    const int y = oy + my;
    if (y < 0 || y >= height_) continue;
    for (int mx = 0; mx < mask.width; ++mx) {
      const int x = ox + mx;
      if (x < 0 || x >= width_) continue;
      const float a = std::clamp(mask.value[static_cast<std::size_t>(my) * mask.width + mx] * opacity, 0.0f, 1.0f);
      if (a <= 0.0f) continue;
      const Colour c = colourAt(x, y);
      const std::size_t i = index(x, y);
      // What is stored is already multiplied by its coverage, so the old colour only needs scaling
      // by what the new paint lets through. Painting 0.5 twice on an empty pixel gives alpha 0.5,
      // then 0.75.
      colour_[i] = {c.r * a + colour_[i].r * (1 - a), c.g * a + colour_[i].g * (1 - a), c.b * a + colour_[i].b * (1 - a)};
      alpha_[i] = a + alpha_[i] * (1 - a);
    }
  }
}

void Canvas::paint(const Mask& mask, int ox, int oy, Colour colour, float opacity) {
  paint(mask, ox, oy, [colour](int, int) { return colour; }, opacity);
}

// Replaces whatever was painted before, so a background has to be filled first. At alpha 1 the
// plain and premultiplied colours are the same.
void Canvas::fill(const std::function<Colour(int, int)>& colourAt) {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      colour_[index(x, y)] = colourAt(x, y);
      alpha_[index(x, y)] = 1.0f;
    }
  }
}

Picture finishKeyed(const Canvas& canvas, const std::string& name, Colour backdrop, std::uint32_t key, Storage storage,
                    float threshold) {
  Picture picture;
  picture.name = name;
  picture.width = canvas.width();
  picture.height = canvas.height();
  picture.keyed = true;
  picture.key = key;
  picture.storage = storage;
  // Everything starts as key and not drawn, so the loop can simply skip the pixels that stay
  // transparent.
  picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, key);
  picture.drawn.assign(picture.pixels.size(), 0);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (x == 0 && y == 0) continue;  // the key's own pixel
      const float a = canvas.alpha(x, y);
      if (a < threshold) continue;
      const Colour p = canvas.premultiplied(x, y);
      // p already carries its factor a, so only the backdrop is scaled. At a = 0.5 the result is
      // half paint and half backdrop, stored as an opaque colour.
      const Colour c{p.r + backdrop.r * (1 - a), p.g + backdrop.g * (1 - a), p.b + backdrop.b * (1 - a)};
      const std::size_t i = static_cast<std::size_t>(y) * picture.width + x;
      picture.pixels[i] = packColour(c);
      // Tells a drawn pixel from a transparent one even if its packed colour equals the key.
      picture.drawn[i] = 1;
    }
  }
  return picture;
}

// Coverage is dropped here: a pixel with alpha below 1 would come out darkened towards black,
// hence the need for a fully painted canvas.
Picture finishOpaque(const Canvas& canvas, const std::string& name, Storage storage) {
  Picture picture;
  picture.name = name;
  picture.width = canvas.width();
  picture.height = canvas.height();
  picture.storage = storage;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
  picture.drawn.assign(picture.pixels.size(), 1);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      picture.pixels[static_cast<std::size_t>(y) * picture.width + x] = packColour(canvas.premultiplied(x, y));
  return picture;
}

}  // namespace datagen
