// One picture, scaled about a centre point and added into a 32-bit surface byte by
// byte with saturation: the drawing primitive of the flare swarm.
#pragma once

#include <cstdint>

class Surface;

// A value record built by its user for each frame; it owns neither the picture nor
// the table.
//
// The box is boxW = trunc(picture height x scale) target columns by
// boxH = trunc(picture width x scale) target rows, centred on (x, y), with the whole
// picture stretched across it. A box wholly inside the target is drawn by a fast
// loop; one that touches or crosses an edge is trimmed and blended through the
// saturation table. Both give every colour byte min(target + picture, 255); the fast
// loop keeps the target's fourth byte, the trimmed one sets it to 0 where it blends.
// Each row of the box starts at column trunc(rowBase + left), the sum of the row's
// offset in pixels and the box's left edge formed in float, so on rows far down the
// target a left edge just short of a whole column starts on that column; a row so
// moved is cut at the target's right edge rather than running into the next row.
struct AdditiveSprite {
  Surface* picture = nullptr;
  float x = 160.0f;
  float y = 100.0f;  // the row offset is formed from it, so it must be a whole number
  float scale = 1.0f;
  const std::uint8_t* table = nullptr;  // 65 536 bytes, entry a * 256 + b = min(a + b, 255)
  bool tableSaturates = false;  // the table is exactly that (checked by init), so blends may add

  // Stores the picture and the table, and checks the table once for all the draws
  // that follow; centre (160, 100), natural size.
  void init(Surface& flarePicture, const std::uint8_t* saturationTable);
  void setPosition(float centreX, float centreY);
  AdditiveSprite& setScale(float factor);

  // Adds the scaled picture into target. Draws nothing for a box wholly outside the
  // target, a box under one pixel on either side, a position that is not a number,
  // a missing picture or table, or surfaces that are not of 32-bit pixels.
  void draw(Surface& target) const;
};
