// In-memory pictures of the data generator: coverage masks, a layered canvas that
// paints colours through masks, and the finished picture with its transparent key.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace datagen {

// The show is seen at 4:3, so each of its 320 x 200 pixels is 1.2 times as tall as it
// is wide. Shapes are drawn in screen proportions: a circle of radius r spans r pixels
// across and r / kPixelAspect pixels up and down.
inline constexpr float kPixelAspect = 1.2f;

struct Colour {
  float r = 0, g = 0, b = 0;
};

Colour mix(Colour a, Colour b, float t);
Colour scaled(Colour c, float k);
Colour rgb(int r, int g, int b);

// A field of coverage values in [0, 1].
struct Mask {
  int width = 0;
  int height = 0;
  std::vector<float> value;

  Mask() = default;
  Mask(int w, int h) : width(w), height(h), value(static_cast<std::size_t>(w) * h, 0.0f) {}
  float at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0.0f;
    return value[static_cast<std::size_t>(y) * width + x];
  }
  float& ref(int x, int y) { return value[static_cast<std::size_t>(y) * width + x]; }
};

// Grows the covered area by `radius` pixels across (radius / kPixelAspect up and down)
// with a soft one-pixel edge (outlines).
Mask dilate(const Mask& mask, float radius);
// Box blur applied three times (close to a Gaussian of about `radius` pixels).
Mask blur(const Mask& mask, int radius);
// The mask moved by (dx, dy) pixels.
Mask shifted(const Mask& mask, int dx, int dy);
// Pixel-wise max of two masks of the same size.
Mask unite(const Mask& a, const Mask& b);
// Coverage of a rounded rectangle, anti-aliased; the corners are round on screen, so
// their radius is `radius` pixels across and radius / kPixelAspect pixels down.
Mask roundedRect(int width, int height, float x0, float y0, float x1, float y1, float radius);

// Coverage of a disc centred at (cx, cy) in pixel coordinates, round on screen:
// `radius` pixels across, radius / kPixelAspect pixels up and down.
Mask disc(int width, int height, float cx, float cy, float radius);

// Premultiplied colour and coverage, painted front over back.
class Canvas {
 public:
  Canvas(int width, int height);
  int width() const { return width_; }
  int height() const { return height_; }

  // Paints `colourAt(x, y)` through the mask, placed with its top-left at (ox, oy),
  // over what is there; `opacity` scales the coverage.
  void paint(const Mask& mask, int ox, int oy, const std::function<Colour(int, int)>& colourAt, float opacity = 1.0f);
  void paint(const Mask& mask, int ox, int oy, Colour colour, float opacity = 1.0f);
  // Fills every pixel opaquely from a function (full pictures).
  void fill(const std::function<Colour(int, int)>& colourAt);

  float alpha(int x, int y) const { return alpha_[index(x, y)]; }
  Colour premultiplied(int x, int y) const { return colour_[index(x, y)]; }

 private:
  std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }
  int width_;
  int height_;
  std::vector<Colour> colour_;
  std::vector<float> alpha_;
};

// How a picture is laid out in its file.
struct Storage {
  int bitsPerPixel = 24;  // 8 (colour-mapped), 16, 24 or 32
  bool topDown = false;
};

// A finished picture: ARGB8888 words row by row from the top, which pixels are
// drawn, and for keyed pictures the transparent colour held by pixel (0, 0).
struct Picture {
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::vector<std::uint8_t> drawn;
  bool keyed = false;
  std::uint32_t key = 0;
  Storage storage;
};

std::uint32_t packColour(Colour c);

// Turns a canvas into a keyed picture: pixels whose coverage reaches `threshold` are
// drawn, their edge blended towards `backdrop` (the colour the picture is expected to
// sit on); all others, and pixel (0, 0), hold `key`.
Picture finishKeyed(const Canvas& canvas, const std::string& name, Colour backdrop, std::uint32_t key, Storage storage,
                    float threshold = 0.35f);
// Turns a fully painted canvas into an unkeyed picture.
Picture finishOpaque(const Canvas& canvas, const std::string& name, Storage storage);

}  // namespace datagen
