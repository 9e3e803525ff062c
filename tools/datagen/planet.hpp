// The ringed planet of the show's dusk sky, as a function of the position on it, so
// that every picture (and the program's icon, at any size) draws the same planet.
#pragma once

#include "tools/datagen/raster.hpp"

namespace datagen {

// Colour and coverage of one point of a drawing; the colour is not premultiplied.
struct Ink {
  Colour colour;
  float alpha = 0.0f;
};

struct PlanetLook {
  Colour dark = rgb(120, 70, 150);      // the bands' two colours
  Colour light = rgb(250, 190, 160);
  Colour ringWarm = rgb(255, 210, 160);  // the ring's two colours
  Colour ringCool = rgb(180, 120, 160);
  float ringInner = 1.35f;  // ring radii, in planet radii
  float ringOuter = 2.05f;
  float ringTilt = 0.29f;   // radians, the ring's long axis against the horizontal
  float ringOpacity = 0.75f;
};

// The planet at (u, v), in planet radii from its centre in screen proportions, v
// pointing down; lit from the upper left. The ring's far half passes behind the disc.
Ink ringedPlanet(float u, float v, const PlanetLook& look);

// The planet over the pixel whose top-left corner is (x, y), the planet centred at
// (cx, cy) with a radius of `radius` columns, for pixels `pixelAspect` times as tall as
// wide: the average of samples x samples points.
Ink planetPixel(float x, float y, float cx, float cy, float radius, float pixelAspect, const PlanetLook& look,
                int samples = 4);

// Paints the planet into the canvas, centred at (cx, cy) with a radius of `radius`
// columns, for pixels `pixelAspect` times as tall as wide, each pixel the average of
// samples x samples points.
void paintPlanet(Canvas& canvas, float cx, float cy, float radius, float pixelAspect, const PlanetLook& look,
                 int samples = 4);

}  // namespace datagen
