// Anti-aliased text for the data generator's pictures, rendered with FreeType from
// the DejaVu fonts that Debian installs.
#pragma once

#include <string>
#include <vector>

#include "tools/datagen/raster.hpp"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace datagen {

// Coverage of a line of text, with room around the ink.
struct TextMask {
  Mask mask;
  int baseline = 0;                 // row of the baseline inside the mask
  std::vector<int> inkLeft;         // per character: first and last column holding ink
  std::vector<int> inkRight;
};

class Font {
 public:
  Font() = default;
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Opens the font file; false with a message naming the file when that fails.
  bool open(const std::string& path, std::string& error);

  // Renders `text` (ASCII) at `pixelSize` rows per em, drawn for pixels
  // `pixelAspect` times as tall as wide (so kPixelAspect times as many columns per em
  // for the show's screen), with `tracking` extra pixels between letters and `pad`
  // empty pixels on every side.
  TextMask render(const std::string& text, int pixelSize, int tracking, int pad, float pixelAspect = kPixelAspect) const;

 private:
  FT_LibraryRec_* library_ = nullptr;
  FT_FaceRec_* face_ = nullptr;
};

// The fonts the pictures use, all from the fonts-dejavu-core package.
struct FontSet {
  Font bold;
  Font condensedBold;
  Font boldOblique;
  Font mono;

  // Opens all four from `directory`; false with a message when one is missing.
  bool open(const std::string& directory, std::string& error);
};

}  // namespace datagen
