// Text painting with fill gradient, bevel light, outline and drop shadow.
#include "tools/datagen/lettering.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

namespace datagen {

// Draws a line of text in layers from one rendered glyph mask, and measures beforehand how wide
// such a line will be. shrinkToFit lowers the size inside the caller's style, asking paintedWidth
// again at each step, so a later paintText with that style uses the fitted size. paintText takes
// its fill colours from gradientAt and reports where the ink landed.
Colour gradientAt(const std::vector<GradientStop>& stops, float t) {
  if (stops.empty()) return {1, 1, 1};
  if (t <= stops.front().at) return stops.front().colour;
  for (std::size_t i = 1; i < stops.size(); ++i) {
    if (t <= stops[i].at) {
      const float span = stops[i].at - stops[i - 1].at;
      // Earlier returns leave t above the previous stop here, so the fraction lies in (0, 1]:
      // stops at 0.2 and 0.6 with t = 0.3 give 0.25.
      return mix(stops[i - 1].colour, stops[i].colour, span > 0 ? (t - stops[i - 1].at) / span : 1.0f);
    }
  }
  return stops.back().colour;
}

namespace {
float clamp01f(float v) { return std::clamp(v, 0.0f, 1.0f); }
}  // namespace

int paintedWidth(const TextStyle& style, const std::string& text) {
  if (!style.font) return 0;
  const TextMask mask = style.font->render(text, style.size, style.tracking, 0);
  if (mask.inkLeft.empty()) return 0;
  const int ink = *std::max_element(mask.inkRight.begin(), mask.inkRight.end()) -
                  *std::min_element(mask.inkLeft.begin(), mask.inkLeft.end()) + 1;
  // The shadow is the outlined shape moved sideways, so it adds its offset on one side only: 100
  // ink columns, outline 2 and shadowDx 3 give 100 + 4 + 3 = 107.
  return ink + 2 * static_cast<int>(std::ceil(style.outlineWidth)) + (style.shadowOpacity > 0 ? std::abs(style.shadowDx) : 0);
}

// Size 6 is the floor, so a long text may still exceed maxWidth on return. Without a font the
// width is 0 and the size stays as it is.
void shrinkToFit(TextStyle& style, const std::string& text, int maxWidth) {
  while (style.size > 6 && paintedWidth(style, text) > maxWidth) --style.size;
}

TextPlacement paintText(Canvas& canvas, const TextStyle& style, const std::string& text, int x, int baselineY,
                        Anchor anchor) {
  TextPlacement placement;
  if (!style.font) return placement;
  const int pad = static_cast<int>(std::ceil(style.outlineWidth)) + std::max(std::abs(style.shadowDx), std::abs(style.shadowDy)) + 3;
  const TextMask text_mask = style.font->render(text, style.size, style.tracking, pad);
  const Mask& ink = text_mask.mask;
  if (ink.width == 0) return placement;

  // Ink rows for the fill gradient.
  int inkTop = INT_MAX, inkBottom = INT_MIN, inkLeft = INT_MAX, inkRight = INT_MIN;
  for (int y = 0; y < ink.height; ++y)
    for (int cx = 0; cx < ink.width; ++cx)
      if (ink.at(cx, y) > 0.0f) {
        inkTop = std::min(inkTop, y);
        inkBottom = std::max(inkBottom, y);
        inkLeft = std::min(inkLeft, cx);
        inkRight = std::max(inkRight, cx);
      }
  const int inkWidth = inkRight - inkLeft + 1;
  // One non-zero field is enough to measure from the baseline: baseline 40 with fillAbove 30 and
  // fillBelow 0 spans rows 10 to 40, whatever the letters' heights.
  const int fillTop = style.fillAbove || style.fillBelow ? text_mask.baseline - style.fillAbove : inkTop;
  const int fillBottom = style.fillAbove || style.fillBelow ? text_mask.baseline + style.fillBelow : inkBottom;
  int originX = x - inkLeft;
  // Anchors refer to ink, not to the padded mask: inkLeft 5 and inkWidth 10 put the ink on columns
  // x - 5 to x + 4.
  if (anchor == Anchor::Centre) originX = x - inkLeft - inkWidth / 2;
  if (anchor == Anchor::Right) originX = x - inkRight;
  const int originY = baselineY - text_mask.baseline;

  const Mask outline = style.outlineWidth > 0 ? dilate(ink, style.outlineWidth) : ink;
  // Shadow, outline and fill must be painted in this order, since each later layer covers part of
  // the one before.
  if (style.shadowOpacity > 0) canvas.paint(shifted(outline, style.shadowDx, style.shadowDy), originX, originY, style.shadow, style.shadowOpacity);
  if (style.outlineWidth > 0) canvas.paint(outline, originX, originY, style.outline);

  // Bevel: light falls from the top left onto a softened height field of the ink.
  const Mask height = blur(ink, 1);
  const float spanRows = static_cast<float>(std::max(1, fillBottom - fillTop));
  canvas.paint(ink, originX, originY, [&](int cx, int cy) {
    const int mx = cx - originX;
    const int my = cy - originY;
    const float gx = height.at(mx + 1, my) - height.at(mx - 1, my);
    const float gy = height.at(mx, my + 1) - height.at(mx, my - 1);
    const float light = std::clamp(-(gx + gy) * 1.2f, -1.0f, 1.0f) * style.bevel;
    const Colour base = gradientAt(style.fill, clamp01f(static_cast<float>(my - fillTop) / spanRows));
    if (light >= 0) return mix(base, Colour{1, 1, 1}, light * 0.8f);
    return scaled(base, 1.0f + light * 0.6f);
  });

  // The reported box holds the ink alone, without outline or shadow.
  placement.left = originX + inkLeft;
  placement.right = originX + inkRight;
  placement.top = originY + inkTop;
  placement.bottom = originY + inkBottom;
  for (std::size_t i = 0; i < text_mask.inkLeft.size(); ++i) {
    placement.inkLeft.push_back(originX + text_mask.inkLeft[i]);
    placement.inkRight.push_back(originX + text_mask.inkRight[i]);
  }
  return placement;
}

}  // namespace datagen
