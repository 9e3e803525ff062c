// FreeType rendering of text lines into coverage masks.
#include "tools/datagen/text.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cmath>

namespace datagen {

// Turns a line of text into a coverage mask with FreeType and records where each character's ink
// lies. Font::open() must succeed before render() gives anything but an empty result. render()
// first places all glyphs and measures their bounds, then draws them into a mask of exactly that
// size plus padding.
Font::~Font() {
  // The face belongs to the library, which frees its faces when it closes, so the face has to go
  // first.
  if (face_) FT_Done_Face(face_);
  if (library_) FT_Done_FreeType(library_);
}

bool Font::open(const std::string& path, std::string& error) {
  if (FT_Init_FreeType(&library_) != 0) {
    library_ = nullptr;
    error = "could not start FreeType";
    return false;
  }
  if (FT_New_Face(library_, path.c_str(), 0, &face_) != 0) {
    // A null face marks the font as not open, both for render() and for the destructor.
    face_ = nullptr;
    error = "could not open font " + path + " (install the Debian package fonts-dejavu-core)";
    return false;
  }
  return true;
}

TextMask Font::render(const std::string& text, int pixelSize, int tracking, int pad, float pixelAspect) const {
  struct Placed {
    int x, y, w, h;
    std::vector<float> coverage;
  };
  std::vector<Placed> glyphs;
  TextMask result;
  if (!face_) return result;
  const long columns = std::lround(static_cast<double>(pixelSize) * pixelAspect);
  // The size is stored in the shared face, so it is set on every call, and one Font must not
  // render on two threads at once.
  FT_Set_Pixel_Sizes(face_, static_cast<FT_UInt>(std::max(1L, columns)), static_cast<FT_UInt>(pixelSize));
  const bool kerning = FT_HAS_KERNING(face_);
  long pen = 0;  // 26.6
  FT_UInt previous = 0;
  int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
  for (char ch : text) {
    // Each byte counts as one character code; the cast keeps bytes above 127 from turning
    // negative.
    const FT_UInt glyph = FT_Get_Char_Index(face_, static_cast<unsigned char>(ch));
    if (kerning && previous && glyph) {
      FT_Vector delta;
      if (FT_Get_Kerning(face_, previous, glyph, FT_KERNING_DEFAULT, &delta) == 0) pen += delta.x;
    }
    Placed placed{0, 0, 0, 0, {}};
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_DEFAULT) == 0 && FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& bitmap = face_->glyph->bitmap;
      // Adding 32 rounds the 26.6 pen to the nearest pixel: 100 gives 132 >> 6 = 2.
      placed.x = static_cast<int>((pen + 32) >> 6) + face_->glyph->bitmap_left;
      placed.y = -face_->glyph->bitmap_top;
      placed.w = static_cast<int>(bitmap.width);
      placed.h = static_cast<int>(bitmap.rows);
      placed.coverage.resize(static_cast<std::size_t>(placed.w) * placed.h);
      for (int r = 0; r < placed.h; ++r)
        for (int c = 0; c < placed.w; ++c)
          placed.coverage[static_cast<std::size_t>(r) * placed.w + c] =
              bitmap.buffer[static_cast<std::ptrdiff_t>(r) * bitmap.pitch + c] / 255.0f;
      pen += face_->glyph->advance.x + static_cast<long>(tracking) * 64;
    }
    if (placed.w > 0 && placed.h > 0) {
      minX = std::min(minX, placed.x);
      maxX = std::max(maxX, placed.x + placed.w);
      minY = std::min(minY, placed.y);
      maxY = std::max(maxY, placed.y + placed.h);
    }
    glyphs.push_back(std::move(placed));
    previous = glyph;
  }
  if (minX > maxX) return result;
  result.mask = Mask(maxX - minX + 2 * pad, maxY - minY + 2 * pad);
  // Glyph rows count down from the baseline at 0, so with minY -15 and pad 2 the baseline is row
  // 17.
  result.baseline = pad - minY;
  for (const Placed& g : glyphs) {
    const int ox = g.x - minX + pad;
    const int oy = g.y - minY + pad;
    int left = INT_MAX, right = INT_MIN;
    for (int r = 0; r < g.h; ++r) {
      for (int c = 0; c < g.w; ++c) {
        const float v = g.coverage[static_cast<std::size_t>(r) * g.w + c];
        if (v <= 0.0f) continue;
        float& cell = result.mask.ref(ox + c, oy + r);
        cell = std::min(1.0f, cell + v);
        left = std::min(left, ox + c);
        right = std::max(right, ox + c);
      }
    }
    // A glyph without ink, such as a space, gets its left edge in both lists, keeping one entry
    // per byte.
    result.inkLeft.push_back(left == INT_MAX ? ox : left);
    result.inkRight.push_back(right == INT_MIN ? ox : right);
  }
  return result;
}

bool FontSet::open(const std::string& directory, std::string& error) {
  // Stops at the first font that fails, leaving its message in error.
  return bold.open(directory + "/DejaVuSans-Bold.ttf", error) &&
         condensedBold.open(directory + "/DejaVuSansCondensed-Bold.ttf", error) &&
         boldOblique.open(directory + "/DejaVuSans-BoldOblique.ttf", error) &&
         mono.open(directory + "/DejaVuSansMono-Bold.ttf", error);
}

}  // namespace datagen
