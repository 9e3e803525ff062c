// The presentation's 27 pictures, designed and rendered in memory.
#pragma once

#include <string>
#include <vector>

#include "tools/datagen/raster.hpp"
#include "tools/datagen/text.hpp"

namespace datagen {

// Columns at which the scenes place the seven logo letters, and their common row.
inline constexpr int kLetterColumns[7] = {14, 56, 98, 140, 182, 224, 254};
inline constexpr int kLetterRow = 78;

// Renders all 27 pictures, in the order the presentation loads them. False with a
// message when the design cannot be laid out (for example a font with other metrics).
bool buildPictures(const FontSet& fonts, std::vector<Picture>& pictures, std::string& error);

}  // namespace datagen
