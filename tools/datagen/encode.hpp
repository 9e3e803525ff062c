// Storage of finished pictures as TGA bytes: quantising to the file's depth (a
// colour map for 8 bits, dithered 5-5-5 for 16) while keeping every drawn pixel
// distinct from the transparent key.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/datagen/raster.hpp"

namespace datagen {

// Encodes the picture at its storage depth and row order. On return `picture.pixels`
// hold what a reader gets back after converting the file to ARGB8888. Empty on failure.
std::vector<std::uint8_t> encodePicture(Picture& picture);

}  // namespace datagen
