// Styled lines of text for the cards: a gradient fill with a bevel, an outline and a
// drop shadow, painted into a canvas.
#pragma once

#include <string>
#include <vector>

#include "tools/datagen/raster.hpp"
#include "tools/datagen/text.hpp"

namespace datagen {

struct GradientStop {
  float at;  // 0 at the top of the ink, 1 at its bottom
  Colour colour;
};

struct TextStyle {
  const Font* font = nullptr;
  int size = 32;
  int tracking = 0;
  std::vector<GradientStop> fill;  // at least one stop, sorted by `at`
  float bevel = 0.6f;              // strength of the top-left light on the fill
  // Rows above and below the baseline that the fill gradient spans; both 0: the ink's
  // own top and bottom. Texts painted apart share a gradient through these.
  int fillAbove = 0;
  int fillBelow = 0;
  Colour outline = {0, 0, 0};
  float outlineWidth = 2.0f;  // 0: none
  Colour shadow = {0, 0, 0};
  int shadowDx = 3;
  int shadowDy = 3;
  float shadowOpacity = 0.85f;  // 0: none
};

// Where a painted line of text ended up, in canvas pixels.
struct TextPlacement {
  int left = 0, top = 0, right = 0, bottom = 0;  // ink box, inclusive
  std::vector<int> inkLeft, inkRight;            // per character, canvas columns
};

enum class Anchor { Left, Centre, Right };

// Paints `text` with its baseline at row `baselineY`, anchored at column `x`.
TextPlacement paintText(Canvas& canvas, const TextStyle& style, const std::string& text, int x, int baselineY,
                        Anchor anchor = Anchor::Centre);

// Columns that `text` covers when painted in `style`: ink, outline on both sides and
// the shadow's offset.
int paintedWidth(const TextStyle& style, const std::string& text);

// Lowers `style.size` until `text` painted in it covers at most `maxWidth` columns.
void shrinkToFit(TextStyle& style, const std::string& text, int maxWidth);

// Colour of a gradient at t in [0, 1].
Colour gradientAt(const std::vector<GradientStop>& stops, float t);

}  // namespace datagen
