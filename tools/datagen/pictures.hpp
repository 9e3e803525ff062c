// The presentation's 27 pictures, designed and rendered in memory.
#pragma once

#include <string>
#include <vector>

#include "driver/show_manifest.hpp"
#include "tools/datagen/raster.hpp"
#include "tools/datagen/text.hpp"

namespace datagen {

// Columns at which the scenes place the seven logo letters, and their common row.
using show::kLetterColumns;
using show::kLetterRow;

// Renders all 27 pictures, in the order the presentation loads them. False with a
// message when the design cannot be laid out (for example a font with other metrics).
bool buildPictures(const FontSet& fonts, std::vector<Picture>& pictures, std::string& error);

}  // namespace datagen
