// Designs of the presentation's pictures: the logo letters, the title and caption
// cards, the tunnel's wall map, the flare, the flare scenes' frame and the landscape.
#include "tools/datagen/pictures.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>

#include "tools/datagen/lettering.hpp"
#include "tools/datagen/planet.hpp"
#include "tools/datagen/rng.hpp"

namespace datagen {
namespace {

constexpr std::uint32_t kKeyMagenta = 0xFFFF00FFu;
constexpr std::uint32_t kKeyBlack = 0xFF000000u;
constexpr std::uint32_t kKeyGreen = 0xFF00FF00u;

// Typical colours behind the pictures, towards which anti-aliased edges are blended.
const Colour kOverTunnel = rgb(70, 78, 96);
const Colour kOverBlack = rgb(0, 0, 0);
const Colour kOverFeedback = rgb(30, 24, 40);

Storage stored(int bits, bool topDown) { return Storage{bits, topDown}; }

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

TextStyle titleStyle(const Font& font, int size, std::vector<GradientStop> fill, Colour outline) {
  TextStyle style;
  style.font = &font;
  style.size = size;
  style.fill = std::move(fill);
  style.outline = outline;
  return style;
}

std::vector<GradientStop> gold() {
  return {{0.0f, rgb(255, 250, 215)}, {0.45f, rgb(255, 205, 90)}, {0.55f, rgb(220, 120, 30)}, {1.0f, rgb(255, 190, 80)}};
}
std::vector<GradientStop> chrome() {
  return {{0.0f, rgb(255, 255, 255)}, {0.47f, rgb(150, 200, 255)}, {0.5f, rgb(30, 55, 140)}, {1.0f, rgb(160, 235, 255)}};
}
std::vector<GradientStop> ice() { return {{0.0f, rgb(235, 255, 255)}, {0.6f, rgb(110, 210, 255)}, {1.0f, rgb(60, 120, 230)}}; }
std::vector<GradientStop> ember() { return {{0.0f, rgb(255, 240, 160)}, {0.5f, rgb(255, 120, 60)}, {1.0f, rgb(200, 30, 70)}}; }
std::vector<GradientStop> mint() { return {{0.0f, rgb(230, 255, 220)}, {0.55f, rgb(90, 230, 160)}, {1.0f, rgb(20, 150, 120)}}; }
std::vector<GradientStop> violet() { return {{0.0f, rgb(255, 225, 255)}, {0.5f, rgb(220, 120, 255)}, {1.0f, rgb(120, 50, 220)}}; }
std::vector<GradientStop> silver() { return {{0.0f, rgb(255, 255, 255)}, {0.6f, rgb(200, 205, 215)}, {1.0f, rgb(130, 135, 150)}}; }

// A thin horizontal rule with faded ends, drawn as a solid keyed line.
void paintRule(Canvas& canvas, int x0, int x1, int y, int thickness, Colour colour, Colour shadow) {
  Mask line(x1 - x0, thickness);
  for (float& v : line.value) v = 1.0f;
  canvas.paint(line, x0 + 1, y + 1, shadow, 0.8f);
  canvas.paint(line, x0, y, [&](int x, int) {
    const float t = static_cast<float>(x - x0) / static_cast<float>(x1 - x0);
    return mix(colour, scaled(colour, 0.45f), std::abs(t - 0.5f) * 1.6f);
  });
}

// A small diamond ornament centred at (cx, cy), `radius` pixels from its centre to
// its side corners and as far on screen to its top and bottom ones.
void paintDiamond(Canvas& canvas, int cx, int cy, int radius, Colour colour, Colour outline) {
  Mask shape(2 * radius + 5, 2 * radius + 5);
  const int c = radius + 2;
  for (int y = 0; y < shape.height; ++y)
    for (int x = 0; x < shape.width; ++x)
      shape.ref(x, y) = clamp01(static_cast<float>(radius) + 0.5f - static_cast<float>(std::abs(x - c)) -
                                static_cast<float>(std::abs(y - c)) * kPixelAspect);
  canvas.paint(dilate(shape, 1.0f), cx - c, cy - c, outline);
  canvas.paint(shape, cx - c, cy - c, colour);
}

// ---------------------------------------------------------------- the logo letters

constexpr const char* kLogoWord = "GLIMTAX";
constexpr int kLetters = 7;
constexpr int kLetterHeight = 44;
constexpr float kLetterOutline = 2.0f;
constexpr int kLetterShadow = 3;
// Columns (and rows) the outline with its soft edge adds on each side of the ink.
constexpr int kLetterReach = static_cast<int>(kLetterOutline) + 1;
// Neighbouring letters keep their outlines apart.
constexpr int kLetterMinGap = 2 * kLetterReach + 1;
constexpr int kLetterMinWidth = 30;
constexpr int kLetterMaxWidth = 64;
constexpr int kScreenWidth = 320;

// Where each letter's ink stands on screen, and the size it is drawn at.
struct LetterLayout {
  int size = 0;
  int capHeight = 0;                // rows of the tallest letter above its baseline
  std::array<int, kLetters> inkLeft{};
  std::array<int, kLetters> inkWidth{};
};

// Places the letters' ink between fixed first and last letters: each letter stays
// right of the column its picture starts at, its picture within the widest allowed,
// and the gaps between neighbours as even as those bounds let them be. False when the
// bounds leave no room.
bool spaceLetters(LetterLayout& layout) {
  auto& p = layout.inkLeft;
  const auto& w = layout.inkWidth;
  std::array<double, kLetters> low{}, high{}, at{};
  for (int k = 0; k < kLetters; ++k) {
    low[k] = kLetterColumns[k] + kLetterReach;
    high[k] = kLetterColumns[k] + kLetterMaxWidth - kLetterShadow - kLetterReach - w[k];
  }
  at[0] = p[0];
  at[kLetters - 1] = p[kLetters - 1];
  for (int k = 1; k + 1 < kLetters; ++k) at[k] = std::max(low[k], at[k - 1] + w[k - 1] + kLetterMinGap);
  // Where the bounds keep the gaps from being equal, they should change gradually
  // along the word rather than in a step: each pass moves every inner letter to the
  // place that minimises the squared changes between successive gaps around it.
  auto gap = [&](int k) { return at[k + 1] - at[k] - w[k]; };
  for (int pass = 0; pass < 2000; ++pass) {
    for (int k = 1; k + 1 < kLetters; ++k) {
      const double before = at[k - 1] + w[k - 1];  // the gap before letter k starts here
      const double after = at[k + 1] - w[k];       // the gap after it ends here
      double best;
      if (k == 1) best = (2 * before + 3 * after - gap(k + 1)) / 5.0;
      else if (k + 2 == kLetters) best = (3 * before + 2 * after + gap(k - 2)) / 5.0;
      else best = (before + after) / 2.0 + (gap(k - 2) - gap(k + 1)) / 6.0;
      const double from = std::max(low[k], before + kLetterMinGap);
      const double to = std::min(high[k], after - kLetterMinGap);
      at[k] = std::clamp(best, from, std::max(from, to));
    }
  }
  for (int k = 1; k + 1 < kLetters; ++k) p[k] = static_cast<int>(std::lround(at[k]));
  for (int k = 0; k < kLetters; ++k) {
    if (p[k] < low[k] || p[k] > high[k]) return false;
    if (k > 0 && p[k] - (p[k - 1] + w[k - 1]) < kLetterMinGap) return false;
  }
  return true;
}

int letterGapSpread(const LetterLayout& layout) {
  int smallest = INT_MAX, largest = INT_MIN;
  for (int k = 0; k + 1 < kLetters; ++k) {
    const int gap = layout.inkLeft[k + 1] - (layout.inkLeft[k] + layout.inkWidth[k]);
    smallest = std::min(smallest, gap);
    largest = std::max(largest, gap);
  }
  return largest - smallest;
}

// Chooses the largest size at which the word can stand centred on the screen (as many
// drawn columns left of it as right), each letter's ink inside the picture that the
// scenes place at its column. The columns step evenly but the letters' widths do not
// (G L I are narrow, M T A X wide), so a centred word cannot space its letters evenly:
// the gaps may differ by up to kMaxSpread pixels, changing gradually along the word.
bool layoutLetters(const Font& font, LetterLayout& best) {
  constexpr int kMaxSpread = 14;
  for (int size = 54; size >= 28; --size) {
    LetterLayout layout;
    layout.size = size;
    bool fits = true;
    for (int k = 0; k < kLetters; ++k) {
      const TextMask glyph = font.render(std::string(1, kLogoWord[k]), size, 0, 0);
      if (glyph.inkLeft.size() != 1) return false;
      layout.inkWidth[k] = glyph.inkRight[0] - glyph.inkLeft[0] + 1;
      layout.capHeight = std::max(layout.capHeight, glyph.baseline);
      fits = fits && glyph.mask.height + 2 * kLetterReach + kLetterShadow + 1 <= kLetterHeight;
    }
    if (!fits) continue;
    int bestSpread = INT_MAX;
    LetterLayout chosen;
    const int lastWidth = layout.inkWidth[kLetters - 1];
    for (int last = kLetterColumns[kLetters - 1] + kLetterReach; last + lastWidth + kLetterReach + kLetterShadow <= kScreenWidth; ++last) {
      // The word's drawn columns run from its first ink less the outline to its last
      // ink plus outline and shadow; centred, both margins are equal.
      const int drawnRight = last + lastWidth - 1 + kLetterReach + kLetterShadow;
      const int drawnLeft = kScreenWidth - 1 - drawnRight;
      LetterLayout trial = layout;
      trial.inkLeft[0] = drawnLeft + kLetterReach;
      trial.inkLeft[kLetters - 1] = last;
      if (!spaceLetters(trial)) continue;
      const int spread = letterGapSpread(trial);
      if (spread < bestSpread) bestSpread = spread, chosen = trial;
    }
    if (bestSpread <= kMaxSpread) {
      best = chosen;
      return true;
    }
  }
  return false;
}

bool buildLetters(const FontSet& fonts, std::vector<Picture>& letters, std::string& error) {
  LetterLayout layout;
  if (!layoutLetters(fonts.condensedBold, layout)) {
    error = "the logo letters do not fit their places with this font";
    return false;
  }
  TextStyle style = titleStyle(fonts.condensedBold, layout.size, chrome(), rgb(24, 48, 120));
  style.outlineWidth = kLetterOutline;
  style.shadowDx = kLetterShadow;
  style.shadowDy = kLetterShadow;
  style.shadow = rgb(2, 2, 10);
  style.bevel = 0.8f;
  // One gradient span for all letters, so the chrome's horizon runs straight through
  // the word.
  style.fillAbove = layout.capHeight;
  style.fillBelow = 0;
  // The capitals sit inside the 44 rows with a clear first row.
  const int baseline = 1 + kLetterReach + layout.capHeight;
  const char* names[kLetters] = {"g", "l", "i", "m", "t", "a", "x"};
  const Storage storages[kLetters] = {stored(32, false), stored(24, false), stored(16, false), stored(32, true),
                                      stored(24, false), stored(32, false), stored(8, false)};
  for (int k = 0; k < kLetters; ++k) {
    const int column = kLetterColumns[k];
    const int drawnRight = layout.inkLeft[k] + layout.inkWidth[k] - 1 + kLetterReach + kLetterShadow;
    Canvas canvas(std::max(kLetterMinWidth, drawnRight - column + 1), kLetterHeight);
    paintText(canvas, style, std::string(1, kLogoWord[k]), layout.inkLeft[k] - column, baseline, Anchor::Left);
    letters.push_back(finishKeyed(canvas, names[k], kOverBlack, kKeyBlack, storages[k]));
  }
  return true;
}

// ---------------------------------------------------------------- the tunnel's wall

// Panels of several sizes on a 256-pixel torus, bevelled, weathered by tiling noise,
// with glowing strips; every feature repeats with the map so the wall has no seams.
Picture buildNewmap() {
  constexpr int kSize = 256;
  Rng rng(0x7A11u);
  const auto grime = makeOctaves(4, 5, 11);
  const auto streaks = makeOctaves(2, 3, 12);
  struct Panel {
    int x, y, w, h;
    Colour colour;
    bool glowing;
  };
  std::vector<Panel> panels;
  const Colour palette[] = {rgb(150, 170, 200), rgb(95, 185, 190), rgb(190, 190, 205), rgb(170, 140, 200), rgb(120, 150, 185)};
  for (int gy = 0; gy < 4; ++gy) {
    for (int gx = 0; gx < 4; ++gx) {
      const int split = rng.below(4);
      auto add = [&](int x, int y, int w, int h) {
        const bool glowing = rng.uniform() < 0.16;
        const Colour c = glowing ? (rng.uniform() < 0.5 ? rgb(255, 200, 90) : rgb(120, 240, 255)) : palette[rng.below(5)];
        panels.push_back({x, y, w, h, c, glowing});
      };
      const int x = gx * 64, y = gy * 64;
      if (split == 0) add(x, y, 64, 64);
      if (split == 1) { add(x, y, 32, 64); add(x + 32, y, 32, 64); }
      if (split == 2) { add(x, y, 64, 32); add(x, y + 32, 64, 32); }
      if (split == 3) { add(x, y, 32, 32); add(x + 32, y, 32, 32); add(x, y + 32, 32, 32); add(x + 32, y + 32, 32, 32); }
    }
  }
  std::vector<int> owner(kSize * kSize, 0);
  for (std::size_t p = 0; p < panels.size(); ++p)
    for (int y = panels[p].y; y < panels[p].y + panels[p].h; ++y)
      for (int x = panels[p].x; x < panels[p].x + panels[p].w; ++x) owner[static_cast<std::size_t>(y) * kSize + x] = static_cast<int>(p);

  Canvas canvas(kSize, kSize);
  canvas.fill([&](int x, int y) {
    const Panel& panel = panels[static_cast<std::size_t>(owner[static_cast<std::size_t>(y) * kSize + x])];
    const int lx = x - panel.x, ly = y - panel.y;
    const int edge = std::min({lx, ly, panel.w - 1 - lx, panel.h - 1 - ly});
    const float dirt = static_cast<float>(tilingFractal(grime, x, y, kSize));
    const float streak = static_cast<float>(tilingFractal(streaks, x * 0.25, y * 4.0, kSize));
    Colour c = panel.colour;
    if (panel.glowing) {
      // A lit strip: bright centre fading to the frame.
      const float cx = std::abs((lx + 0.5f) / panel.w - 0.5f) * 2.0f;
      const float cy = std::abs((ly + 0.5f) / panel.h - 0.5f) * 2.0f;
      const float glow = 1.0f - 0.45f * std::max(cx, cy) * std::max(cx, cy);
      c = mix(scaled(c, glow), Colour{1, 1, 1}, 0.35f * (1.0f - std::max(cx, cy)));
    } else {
      c = scaled(c, 0.78f + 0.32f * dirt - 0.12f * streak);
      // Rivets near the corners.
      const int rx = lx < panel.w / 2 ? lx - 6 : panel.w - 7 - lx;
      const int ry = ly < panel.h / 2 ? ly - 6 : panel.h - 7 - ly;
      const float rivet = std::sqrt(static_cast<float>(rx * rx + ry * ry));
      if (rivet < 2.2f) c = mix(c, rx + ry < 0 ? Colour{1, 1, 1} : scaled(c, 0.45f), 0.7f);
      // Engraved cross line across large panels: a dark groove with a lit lower edge.
      if (panel.w == 64 && panel.h == 64) {
        if (lx == 32 || ly == 32) c = scaled(c, 0.6f);
        else if (lx == 33 || ly == 33) c = mix(c, Colour{1, 1, 1}, 0.18f);
      }
    }
    // Bevelled frame: light on top and left, dark seams at bottom and right.
    if (edge == 0) c = scaled(c, 0.35f);
    else if (edge <= 2) {
      const bool lit = (lx <= 2 || ly <= 2) && !(panel.w - 1 - lx <= 2 || panel.h - 1 - ly <= 2);
      c = lit ? mix(c, Colour{1, 1, 1}, 0.35f) : scaled(c, 0.6f);
    }
    return c;
  });
  return finishOpaque(canvas, "newmap", stored(24, true));
}

// ---------------------------------------------------------------- the flare

// A soft glow on black: a white core, a warm halo and four faint rays. Black corners
// add nothing to the scene. The swarm scales the picture equally in both directions,
// so the glow is drawn round for the screen: flatter in rows than in columns.
Picture buildFlare() {
  constexpr int kSize = 64;
  Canvas canvas(kSize, kSize);
  canvas.fill([](int x, int y) {
    const float dx = (x + 0.5f - kSize / 2.0f) / (kSize / 2.0f);
    const float dy = (y + 0.5f - kSize / 2.0f) / (kSize / 2.0f) * kPixelAspect;
    const float r = std::sqrt(dx * dx + dy * dy);
    if (r >= 1.0f) return Colour{0, 0, 0};
    const float fade = (1.0f - r) * (1.0f - r);
    const float core = std::exp(-(r * r) / (0.16f * 0.16f));
    const float halo = 0.5f * std::exp(-(r * r) / (0.5f * 0.5f));
    const float rays = 0.22f * (std::exp(-std::abs(dx) * 28.0f) + std::exp(-std::abs(dy) * 28.0f)) * (1.0f - r);
    const float i = clamp01((core + halo + rays) * fade * 1.05f);
    return Colour{clamp01(std::pow(i, 0.75f)), clamp01(std::pow(i, 1.05f)), clamp01(std::pow(i, 1.5f) * 1.1f)};
  });
  return finishOpaque(canvas, "flare", stored(8, false));
}

// ---------------------------------------------------------------- the landscape

// Dusk over mountains and water with a ringed planet; a full 320 x 200 background.
Picture buildFellum(const FontSet& fonts) {
  constexpr int kW = 320, kH = 200, kHorizon = 138;
  Rng rng(0xFE11u);
  auto ridge = [](int octaves, double period, std::uint64_t seed) {
    std::vector<double> heights(kW);
    Rng r(seed);
    std::vector<double> phases, freqs, amps;
    for (int k = 0; k < octaves; ++k) {
      phases.push_back(r.range(0, 6.283));
      freqs.push_back((1 << k) * 6.283 / period * r.range(0.8, 1.2));
      amps.push_back(1.0 / (1 << k));
    }
    for (int x = 0; x < kW; ++x) {
      double h = 0;
      for (int k = 0; k < octaves; ++k) h += amps[static_cast<std::size_t>(k)] * std::sin(x * freqs[static_cast<std::size_t>(k)] + phases[static_cast<std::size_t>(k)]);
      heights[static_cast<std::size_t>(x)] = h;
    }
    return heights;
  };
  const auto far = ridge(5, 260, 21), mid = ridge(5, 180, 22), near = ridge(6, 140, 23);
  auto sky = [](float y) {
    const float t = clamp01(y / kHorizon);
    if (t < 0.55f) return mix(rgb(14, 10, 48), rgb(92, 38, 112), t / 0.55f);
    if (t < 0.85f) return mix(rgb(92, 38, 112), rgb(235, 110, 90), (t - 0.55f) / 0.3f);
    return mix(rgb(235, 110, 90), rgb(255, 200, 120), (t - 0.85f) / 0.15f);
  };
  std::vector<float> stars(static_cast<std::size_t>(kW) * kH, 0.0f);
  for (int s = 0; s < 260; ++s) {
    const int x = rng.below(kW), y = rng.below(kHorizon - 30);
    stars[static_cast<std::size_t>(y) * kW + x] = static_cast<float>(rng.range(0.3, 1.0)) * (1.0f - y / 110.0f);
  }
  const float planetX = 232, planetY = 58, planetR = 30;
  const float sunX = 96;
  auto scene = [&](float fx, float fy) -> Colour {
    const int x = std::clamp(static_cast<int>(fx), 0, kW - 1);
    Colour c = sky(fy);
    // Sun glow at the horizon.
    const float sunDy = (fy - kHorizon) * kPixelAspect;
    const float sd = std::sqrt((fx - sunX) * (fx - sunX) + sunDy * sunDy * 2.2f);
    c = mix(c, rgb(255, 230, 170), clamp01(std::exp(-sd / 26.0f)) * 0.85f);
    const int iy = static_cast<int>(fy);
    if (iy >= 0 && iy < kH) {
      const float star = stars[static_cast<std::size_t>(iy) * kW + x];
      c = mix(c, rgb(255, 250, 235), star);
    }
    // The ringed planet, round on screen.
    const Ink planet = planetPixel(fx - 0.5f, fy - 0.5f, planetX, planetY, planetR, kPixelAspect, PlanetLook{});
    c = mix(c, planet.colour, planet.alpha);
    // Three mountain ranges, hazier with distance.
    const float farLine = static_cast<float>(kHorizon - 26 - far[static_cast<std::size_t>(x)] * 14);
    const float midLine = static_cast<float>(kHorizon - 12 - mid[static_cast<std::size_t>(x)] * 12);
    const float nearLine = static_cast<float>(kHorizon + 2 - std::max(0.0, near[static_cast<std::size_t>(x)]) * 26);
    if (fy >= farLine) c = mix(rgb(120, 60, 120), rgb(170, 90, 120), clamp01((fy - farLine) / 30.0f));
    if (fy >= midLine) c = mix(rgb(70, 32, 84), rgb(110, 50, 96), clamp01((fy - midLine) / 20.0f));
    if (fy >= nearLine && fy < kHorizon) c = rgb(28, 14, 40);
    return c;
  };
  Canvas canvas(kW, kH);
  canvas.fill([&](int x, int y) {
    if (y < kHorizon) return scene(x + 0.5f, y + 0.5f);
    // Water: the mirrored scene, rippled and darkened, with sparkles under the sun.
    const float depth = static_cast<float>(y - kHorizon);
    const float ripple = std::sin(depth * depth * 0.05f + x * 0.07f) * (1.0f + depth * 0.08f);
    Colour c = scene(x + 0.5f + ripple, static_cast<float>(kHorizon) - depth * 1.2f - 1.0f);
    c = mix(scaled(c, 0.62f), rgb(20, 12, 50), clamp01(depth / 110.0f));
    const float sparkle = std::sin(x * 0.9f + depth * 2.3f) * std::sin(x * 0.31f - depth * 1.7f);
    if (std::abs(x - sunX) < 10 + depth * 0.6f && sparkle > 0.82f) c = mix(c, rgb(255, 235, 190), 0.7f);
    return c;
  });
  TextStyle label = titleStyle(fonts.condensedBold, 11, silver(), rgb(20, 10, 40));
  label.tracking = 2;
  label.outlineWidth = 1.0f;
  label.shadowDx = 1;
  label.shadowDy = 1;
  label.bevel = 0.2f;
  paintText(canvas, label, "FELLUM", 312, 193, Anchor::Right);
  // The copy that shows it takes pixel (0, 0) as transparent: make that pixel black,
  // which the cleared screen shows anyway, and keep it unique.
  Picture picture = finishOpaque(canvas, "fellum", stored(24, true));
  picture.keyed = true;
  picture.key = kKeyBlack;
  picture.pixels[0] = kKeyBlack;
  picture.drawn[0] = 0;
  return picture;
}

// ---------------------------------------------------------------- the flare scenes' frame

// A bevelled metal frame with rounded corners, rivets and a name plate; its middle
// (and its outer corners) are transparent so the flares show through.
Picture buildTramnesk(const FontSet& fonts) {
  constexpr int kW = 320, kH = 200;
  const Mask outer = roundedRect(kW, kH, 0, 0, kW, kH, 14);
  const Mask inner = roundedRect(kW, kH, 12, 12, kW - 12, kH - 24, 9);
  Mask frame(kW, kH);
  for (std::size_t i = 0; i < frame.value.size(); ++i) frame.value[i] = std::max(0.0f, outer.value[i] - inner.value[i]);
  const Mask height = blur(frame, 2);
  const auto grain = makeOctaves(8, 3, 31);
  Canvas canvas(kW, kH);
  canvas.paint(frame, 0, 0, [&](int x, int y) {
    const float gx = height.at(x + 1, y) - height.at(x - 1, y);
    const float gy = height.at(x, y + 1) - height.at(x, y - 1);
    const float light = std::clamp(-(gx + gy) * 2.2f, -1.0f, 1.0f);
    const float brushed = static_cast<float>(tilingFractal(grain, x * 0.2, y * 3.0, 256));
    Colour base = mix(rgb(70, 78, 100), rgb(120, 132, 160), 0.5f + 0.5f * std::sin(y * 0.06f));
    base = scaled(base, 0.85f + 0.25f * brushed);
    return light >= 0 ? mix(base, rgb(230, 240, 255), light * 0.7f) : scaled(base, 1.0f + light * 0.6f);
  });
  // Rivets along the frame.
  const Mask rivet = disc(7, 7, 3.5f, 3.5f, 3.0f);
  auto paintRivet = [&](int x, int y) {
    canvas.paint(rivet, x - 2, y - 2, rgb(20, 22, 34));
    canvas.paint(rivet, x - 3, y - 3, [&](int px, int py) {
      const float t = clamp01(((px - x) + (py - y) + 6) / 8.0f);
      return mix(rgb(250, 250, 255), rgb(90, 96, 120), t);
    });
  };
  for (int x = 30; x <= 290; x += 26) {
    paintRivet(x, 5);
    if (x < 110 || x > 210) paintRivet(x, 187);
  }
  for (int y = 34; y <= 160; y += 26) {
    paintRivet(5, y);
    paintRivet(kW - 6, y);
  }
  // Name plate on the lower band.
  const Mask plate = roundedRect(kW, kH, 112, 178, 208, 197, 4);
  canvas.paint(plate, 0, 0, [](int, int y) { return mix(rgb(40, 20, 60), rgb(14, 8, 26), (y - 178) / 19.0f); });
  TextStyle label = titleStyle(fonts.condensedBold, 13, ice(), rgb(4, 10, 30));
  label.tracking = 2;
  label.outlineWidth = 1.0f;
  label.shadowDx = 1;
  label.shadowDy = 1;
  paintText(canvas, label, "TRAMNESK", 160, 192);
  return finishKeyed(canvas, "tramnesk", kOverBlack, kKeyMagenta, stored(32, true));
}

// ---------------------------------------------------------------- cards

Picture buildVemlor(const FontSet& fonts) {
  Canvas canvas(320, 104);
  TextStyle title = titleStyle(fonts.bold, 50, gold(), rgb(40, 12, 4));
  title.bevel = 0.7f;
  shrinkToFit(title, "Vantrelle", 296);
  const TextPlacement placed = paintText(canvas, title, "Vantrelle", 160, 62);
  TextStyle sub = titleStyle(fonts.condensedBold, 16, ice(), rgb(4, 14, 40));
  sub.tracking = 6;
  sub.outlineWidth = 1.5f;
  sub.shadowDx = 2;
  sub.shadowDy = 2;
  const TextPlacement tag = paintText(canvas, sub, "VEMLOR", 160, 90);
  paintRule(canvas, placed.left, tag.left - 10, 83, 2, rgb(255, 210, 120), rgb(20, 8, 4));
  paintRule(canvas, tag.right + 10, placed.right, 83, 2, rgb(255, 210, 120), rgb(20, 8, 4));
  return finishKeyed(canvas, "vemlor", kOverTunnel, kKeyMagenta, stored(24, false));
}

// A caption in a rounded plate with a coloured edge.
void paintCaptionPlate(Canvas& canvas, int x0, int y0, int x1, int y1, Colour top, Colour bottom, Colour edge) {
  const Mask border = roundedRect(canvas.width(), canvas.height(), static_cast<float>(x0), static_cast<float>(y0),
                                  static_cast<float>(x1), static_cast<float>(y1), 8);
  const Mask body = roundedRect(canvas.width(), canvas.height(), static_cast<float>(x0 + 2), static_cast<float>(y0 + 2),
                                static_cast<float>(x1 - 2), static_cast<float>(y1 - 2), 6);
  canvas.paint(shifted(border, 3, 3), 0, 0, rgb(0, 0, 0), 0.7f);
  canvas.paint(border, 0, 0, edge);
  canvas.paint(body, 0, 0, [&](int, int y) { return mix(top, bottom, static_cast<float>(y - y0) / static_cast<float>(y1 - y0)); });
}

Picture buildZq(const FontSet& fonts) {
  Canvas canvas(184, 40);
  paintCaptionPlate(canvas, 2, 2, 178, 36, rgb(34, 20, 70), rgb(10, 6, 28), rgb(255, 190, 80));
  TextStyle text = titleStyle(fonts.bold, 24, gold(), rgb(30, 10, 0));
  text.tracking = 8;
  text.outlineWidth = 1.5f;
  text.shadowDx = 2;
  text.shadowDy = 2;
  paintText(canvas, text, "ZQ", 90, 29);
  for (int k = 0; k < 3; ++k) {
    paintDiamond(canvas, 24 + k * 12, 19, 3, rgb(255, 200, 90), rgb(30, 10, 0));
    paintDiamond(canvas, 156 - k * 12, 19, 3, rgb(255, 200, 90), rgb(30, 10, 0));
  }
  return finishKeyed(canvas, "zq", kOverTunnel, kKeyGreen, stored(32, false));
}

// A bar with rounded ends, bevel, hazard stripes at both ends and the name inside.
Picture buildTonk(const FontSet& fonts) {
  constexpr int kW = 320, kH = 40;
  Canvas canvas(kW, kH);
  const Mask bar = roundedRect(kW, kH, 1, 2, kW - 1, kH - 2, 10);
  const Mask height = blur(bar, 2);
  canvas.paint(bar, 0, 0, [&](int x, int y) {
    const float gy = height.at(x, y + 1) - height.at(x, y - 1);
    const float gx = height.at(x + 1, y) - height.at(x - 1, y);
    const float light = std::clamp(-(gx + gy) * 2.0f, -1.0f, 1.0f);
    Colour base = mix(rgb(20, 110, 140), rgb(6, 40, 70), static_cast<float>(y) / kH);
    const bool stripeZone = x < 70 || x > kW - 70;
    if (stripeZone && ((x + y) / 8) % 2 == 0) base = mix(rgb(255, 200, 40), rgb(200, 120, 20), static_cast<float>(y) / kH);
    return light >= 0 ? mix(base, rgb(230, 250, 255), light * 0.8f) : scaled(base, 1.0f + light * 0.7f);
  });
  TextStyle text = titleStyle(fonts.bold, 26, silver(), rgb(0, 20, 30));
  text.tracking = 10;
  text.shadowDx = 2;
  text.shadowDy = 2;
  paintText(canvas, text, "TONK", 160, 30);
  return finishKeyed(canvas, "tonk", kOverBlack, kKeyMagenta, stored(16, false));
}

Picture buildTonkvale(const FontSet& fonts) {
  Canvas canvas(320, 140);
  TextStyle title = titleStyle(fonts.condensedBold, 52, ember(), rgb(40, 0, 20));
  title.tracking = 3;
  title.outlineWidth = 2.5f;
  title.shadowDx = 4;
  title.shadowDy = 4;
  shrinkToFit(title, "TONKVALE", 300);
  const TextPlacement placed = paintText(canvas, title, "TONKVALE", 160, 84);
  paintRule(canvas, 8, 312, placed.top - 14, 3, rgb(255, 160, 90), rgb(30, 0, 10));
  paintRule(canvas, 8, 312, placed.bottom + 14, 3, rgb(255, 160, 90), rgb(30, 0, 10));
  for (int k = 0; k < 9; ++k) paintDiamond(canvas, 40 + k * 30, placed.bottom + 30, 4, rgb(255, 220, 140), rgb(40, 0, 20));
  return finishKeyed(canvas, "tonkvale", kOverTunnel, kKeyBlack, stored(24, true));
}

// A name in large letters across a strip of `height` rows.
Picture buildNameStrip(const std::string& name, const std::string& text, const Font& font, int size, int height,
                       std::vector<GradientStop> fill, Colour outline, Colour backdrop, std::uint32_t key,
                       Storage storage, int tracking = 2, Anchor anchor = Anchor::Centre, int x = 160) {
  Canvas canvas(320, height);
  TextStyle style = titleStyle(font, size, std::move(fill), outline);
  style.tracking = tracking;
  style.outlineWidth = 2.5f;
  style.shadowDx = 3;
  style.shadowDy = 3;
  shrinkToFit(style, text, 292);
  const TextMask probe = font.render(text, style.size, tracking, 0);
  const int inkHeight = probe.mask.height;
  const int baseline = (height - inkHeight) / 2 + probe.baseline - 1;
  const TextPlacement placed = paintText(canvas, style, text, x, baseline, anchor);
  // Speed lines on the open side of the name.
  const Colour lineColour = gradientAt(style.fill, 0.5f);
  for (int k = 0; k < 3; ++k) {
    const int y = placed.top + (placed.bottom - placed.top) * (k + 1) / 4;
    if (anchor != Anchor::Left && placed.left - 14 > 20 + k * 16) paintRule(canvas, 10 + k * 16, placed.left - 12, y, 2, lineColour, outline);
    if (anchor != Anchor::Right && placed.right + 14 < 300 - k * 16) paintRule(canvas, placed.right + 12, 310 - k * 16, y, 2, lineColour, outline);
  }
  return finishKeyed(canvas, name, backdrop, key, storage);
}

// Text high in the frame of the flare scenes.
Picture buildFrameTitle(const std::string& name, const std::string& text, const FontSet& fonts, int height, int baseline,
                        std::vector<GradientStop> fill, Colour outline, Storage storage,
                        const std::function<void(Canvas&)>& illustrate = {}) {
  Canvas canvas(320, height);
  if (illustrate) illustrate(canvas);
  TextStyle title = titleStyle(fonts.bold, 40, std::move(fill), outline);
  title.tracking = 4;
  title.outlineWidth = 2.0f;
  shrinkToFit(title, text, 240);
  const TextPlacement placed = paintText(canvas, title, text, 160, baseline);
  paintDiamond(canvas, placed.left - 16, (placed.top + placed.bottom) / 2, 5, gradientAt(title.fill, 0.3f), outline);
  paintDiamond(canvas, placed.right + 16, (placed.top + placed.bottom) / 2, 5, gradientAt(title.fill, 0.3f), outline);
  return finishKeyed(canvas, name, kOverBlack, kKeyMagenta, storage);
}

// A small star: a bright core with four tapering rays, round on screen.
void paintSparkle(Canvas& canvas, float cx, float cy, float reach, Colour colour) {
  const int r = static_cast<int>(std::ceil(reach)) + 1;
  Mask shape(2 * r + 1, 2 * r + 1);
  for (int y = 0; y < shape.height; ++y) {
    for (int x = 0; x < shape.width; ++x) {
      const float dx = std::abs(static_cast<float>(x - r) + std::floor(cx) + 0.5f - cx);
      const float dy = std::abs(static_cast<float>(y - r) + std::floor(cy) + 0.5f - cy) * kPixelAspect;
      const float across = clamp01(1.0f - dx / reach) * clamp01(1.2f - dy);
      const float down = clamp01(1.0f - dy / reach) * clamp01(1.2f - dx);
      const float core = clamp01(2.0f - std::sqrt(dx * dx + dy * dy));
      shape.ref(x, y) = std::max({across, down, core});
    }
  }
  canvas.paint(shape, static_cast<int>(std::floor(cx)) - r, static_cast<int>(std::floor(cy)) - r, colour);
}

// A slim window on the dusk of the landscape, framed in red metal: sky, stars, a far
// ridge and the ringed planet low on the left, with the name across it.
Picture buildMurrik(const FontSet& fonts) {
  constexpr int kW = 282, kH = 36, kHorizon = 30;
  Canvas canvas(kW, kH);
  const Mask frame = roundedRect(kW, kH, 1, 1, kW - 1, kH - 1, 9);
  const Mask window = roundedRect(kW, kH, 4, 4, kW - 4, kH - 4, 6);
  canvas.paint(shifted(frame, 1, 1), 0, 0, rgb(0, 0, 0), 0.8f);
  canvas.paint(frame, 0, 0, [](int, int y) { return mix(rgb(245, 110, 120), rgb(120, 10, 34), static_cast<float>(y) / kH); });
  Rng rng(0x3A77u);
  std::vector<float> stars(static_cast<std::size_t>(kW) * kH, 0.0f);
  for (int k = 0; k < 70; ++k) stars[static_cast<std::size_t>(rng.below(kHorizon - 8)) * kW + static_cast<std::size_t>(rng.below(kW))] = static_cast<float>(rng.range(0.3, 0.9));
  std::vector<float> ridge(kW);
  for (int x = 0; x < kW; ++x)
    ridge[static_cast<std::size_t>(x)] = kHorizon - 4.0f - 3.5f * std::sin(x * 0.031f + 1.3f) - 2.0f * std::sin(x * 0.083f + 0.4f) -
                                         1.2f * std::sin(x * 0.21f);
  canvas.paint(window, 0, 0, [&](int x, int y) {
    const float t = clamp01(static_cast<float>(y) / kHorizon);
    Colour c = t < 0.6f ? mix(rgb(14, 10, 48), rgb(92, 38, 112), t / 0.6f) : mix(rgb(92, 38, 112), rgb(240, 120, 92), (t - 0.6f) / 0.4f);
    c = mix(c, rgb(255, 250, 235), stars[static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)]);
    if (static_cast<float>(y) >= ridge[static_cast<std::size_t>(x)]) c = mix(rgb(70, 32, 84), rgb(40, 18, 56), clamp01((y - ridge[static_cast<std::size_t>(x)]) / 6.0f));
    if (y >= kHorizon) c = rgb(28, 14, 40);
    return c;
  });
  PlanetLook look;
  look.ringOuter = 1.9f;
  paintPlanet(canvas, 38.0f, 15.0f, 7.0f, kPixelAspect, look);
  paintSparkle(canvas, 236.0f, 11.0f, 5.0f, rgb(255, 240, 210));
  TextStyle text = titleStyle(fonts.condensedBold, 26, silver(), rgb(60, 0, 10));
  text.tracking = 12;
  text.outlineWidth = 1.5f;
  text.shadowDx = 2;
  text.shadowDy = 2;
  shrinkToFit(text, "MURRIK", 190);
  paintText(canvas, text, "MURRIK", 150, 27);
  return finishKeyed(canvas, "murrik", kOverBlack, kKeyGreen, stored(16, true));
}

// The kind of path that the flares follow: a long orbit of the Lorenz system seen at
// an angle, a thin ember line that leaves the swarm visible, its two centres marked.
void paintLorenzTrace(Canvas& canvas) {
  constexpr double kSigma = 10.0, kRho = 28.0, kBeta = 8.0 / 3.0, kStep = 0.002;
  constexpr float kCentreX = 160.0f, kTopY = 12.0f, kUnit = 3.0f;  // columns per unit
  auto project = [&](double x, double y, double z, float& px, float& py) {
    px = kCentreX + static_cast<float>(0.8 * x + 0.45 * y) * kUnit;
    py = kTopY + static_cast<float>(48.0 - z) * kUnit / kPixelAspect;
  };
  Mask line(canvas.width(), canvas.height());
  std::vector<float> along(line.value.size(), 0.0f);
  auto stamp = [&](float px, float py, float depth) {
    const int ix = static_cast<int>(std::floor(px)), iy = static_cast<int>(std::floor(py));
    for (int oy = -1; oy <= 1; ++oy) {
      for (int ox = -1; ox <= 1; ++ox) {
        const int cx = ix + ox, cy = iy + oy;
        if (cx < 0 || cy < 0 || cx >= line.width || cy >= line.height) continue;
        const float ddx = static_cast<float>(cx) + 0.5f - px, ddy = (static_cast<float>(cy) + 0.5f - py) * kPixelAspect;
        const float cover = clamp01(0.95f - std::sqrt(ddx * ddx + ddy * ddy));
        float& cell = line.ref(cx, cy);
        if (cover > cell) {
          cell = cover;
          along[static_cast<std::size_t>(cy) * line.width + cx] = depth;
        }
      }
    }
  };
  double x = 1.0, y = 1.0, z = 20.0;
  float lastX = 0, lastY = 0;
  constexpr int kSettle = 2000, kSteps = 6000;
  for (int step = 0; step < kSettle + kSteps; ++step) {
    const double dx = kSigma * (y - x), dy = x * (kRho - z) - y, dz = x * y - kBeta * z;
    x += dx * kStep, y += dy * kStep, z += dz * kStep;
    float px, py;
    project(x, y, z, px, py);
    if (step >= kSettle) {
      // Fast stretches of the orbit move more than a pixel a step: fill them in.
      const int pieces = std::max(1, static_cast<int>(std::ceil(std::hypot(px - lastX, (py - lastY) * kPixelAspect) / 0.4f)));
      for (int k = 1; k <= pieces; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(pieces);
        stamp(lastX + (px - lastX) * t, lastY + (py - lastY) * t, static_cast<float>(y));
      }
    }
    lastX = px, lastY = py;
  }
  // Nearer parts of the orbit (larger y) glow brighter.
  canvas.paint(line, 0, 0, [&](int cx, int cy) {
    const float depth = clamp01((along[static_cast<std::size_t>(cy) * line.width + cx] + 25.0f) / 50.0f);
    return mix(rgb(110, 30, 40), rgb(255, 170, 80), depth);
  });
  const double wing = std::sqrt(kBeta * (kRho - 1.0));
  for (double side : {-1.0, 1.0}) {
    float px, py;
    project(side * wing, side * wing, kRho - 1.0, px, py);
    paintDiamond(canvas, static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py)), 4, rgb(255, 230, 150), rgb(60, 10, 10));
  }
}

Picture buildYarth(const FontSet& fonts) {
  Canvas canvas(320, 76);
  TextStyle title = titleStyle(fonts.bold, 54, {{0.0f, rgb(255, 255, 235)}, {0.5f, rgb(255, 190, 120)}, {1.0f, rgb(240, 90, 110)}},
                               rgb(30, 6, 40));
  title.tracking = 6;
  title.outlineWidth = 2.5f;
  title.shadowDx = 3;
  title.shadowDy = 4;
  title.shadow = rgb(8, 2, 20);
  shrinkToFit(title, "YARTH", 300);
  paintText(canvas, title, "YARTH", 160, 58);
  return finishKeyed(canvas, "yarth", rgb(30, 16, 60), kKeyMagenta, stored(24, false));
}

Picture buildCadrip(const FontSet& fonts) {
  Canvas canvas(196, 200);
  TextStyle title = titleStyle(fonts.bold, 38, violet(), rgb(20, 0, 40));
  title.tracking = 1;
  title.outlineWidth = 2.5f;
  shrinkToFit(title, "CADRIP", 184);
  const TextPlacement placed = paintText(canvas, title, "CADRIP", 98, 112);
  paintRule(canvas, placed.left, placed.right, placed.bottom + 10, 3, rgb(240, 160, 255), rgb(20, 0, 40));
  paintRule(canvas, placed.left, placed.right, placed.top - 12, 3, rgb(240, 160, 255), rgb(20, 0, 40));
  return finishKeyed(canvas, "cadrip", kOverFeedback, kKeyGreen, stored(32, false));
}

// A bevelled block with the name, repeated down the right of the feedback scenes.
Picture buildLumbo(const FontSet& fonts) {
  constexpr int kW = 120, kH = 40;
  Canvas canvas(kW, kH);
  const Mask block = roundedRect(kW, kH, 3, 3, kW - 3, kH - 5, 7);
  const Mask height = blur(block, 2);
  canvas.paint(shifted(block, 2, 2), 0, 0, rgb(0, 0, 0), 0.75f);
  canvas.paint(block, 0, 0, [&](int x, int y) {
    const float light = std::clamp(-((height.at(x + 1, y) - height.at(x - 1, y)) + (height.at(x, y + 1) - height.at(x, y - 1))) * 2.0f, -1.0f, 1.0f);
    const Colour base = mix(rgb(255, 150, 60), rgb(190, 40, 90), static_cast<float>(y) / kH);
    return light >= 0 ? mix(base, rgb(255, 250, 230), light * 0.8f) : scaled(base, 1.0f + light * 0.6f);
  });
  TextStyle text = titleStyle(fonts.bold, 20, {{0.0f, rgb(255, 255, 255)}, {1.0f, rgb(255, 230, 200)}}, rgb(70, 10, 30));
  text.tracking = 4;
  text.outlineWidth = 1.5f;
  text.shadowDx = 1;
  text.shadowDy = 2;
  text.bevel = 0.3f;
  shrinkToFit(text, "LUMBO", kW - 20);
  paintText(canvas, text, "LUMBO", kW / 2, 28);
  return finishKeyed(canvas, "lumbo", kOverFeedback, kKeyBlack, stored(8, true));
}

// The closing card: the ringed planet over the title and the logo word, a few stars
// that the feedback scene streams out into trails, and the name.
Picture buildOrlimet(const FontSet& fonts) {
  Canvas canvas(320, 200);
  paintPlanet(canvas, 160.0f, 45.0f, 23.0f, kPixelAspect, PlanetLook{});
  Rng rng(0x0E1Du);
  for (int k = 0; k < 14; ++k) {
    // Stars in the card's margins, clear of the planet and the lettering.
    const float sx = static_cast<float>(k % 2 == 0 ? rng.range(14, 92) : rng.range(228, 306));
    const float sy = static_cast<float>(rng.range(14, 186));
    paintSparkle(canvas, sx, sy, static_cast<float>(rng.range(2.5, 6.0)), mix(rgb(255, 230, 170), rgb(170, 220, 255), static_cast<float>(rng.uniform())));
  }
  TextStyle title = titleStyle(fonts.bold, 50, gold(), rgb(40, 12, 4));
  title.bevel = 0.7f;
  shrinkToFit(title, "Vantrelle", 296);
  const TextPlacement placed = paintText(canvas, title, "Vantrelle", 160, 110);
  TextStyle logo = titleStyle(fonts.bold, 22, chrome(), rgb(8, 14, 44));
  logo.tracking = 9;
  logo.outlineWidth = 2.0f;
  logo.shadowDx = 2;
  logo.shadowDy = 2;
  shrinkToFit(logo, "GLIMTAX", 200);
  const TextPlacement word = paintText(canvas, logo, "GLIMTAX", 160, 144);
  paintRule(canvas, placed.left, word.left - 12, 135, 2, rgb(255, 210, 120), rgb(20, 8, 4));
  paintRule(canvas, word.right + 12, placed.right, 135, 2, rgb(255, 210, 120), rgb(20, 8, 4));
  TextStyle name = titleStyle(fonts.condensedBold, 14, silver(), rgb(10, 10, 30));
  name.tracking = 5;
  name.outlineWidth = 1.5f;
  name.shadowDx = 1;
  name.shadowDy = 1;
  const TextPlacement signature = paintText(canvas, name, "ORLIMET", 160, 184);
  paintDiamond(canvas, signature.left - 12, (signature.top + signature.bottom) / 2, 3, rgb(255, 210, 120), rgb(20, 8, 4));
  paintDiamond(canvas, signature.right + 12, (signature.top + signature.bottom) / 2, 3, rgb(255, 210, 120), rgb(20, 8, 4));
  return finishKeyed(canvas, "orlimet", kOverFeedback, kKeyMagenta, stored(32, true));
}

}  // namespace

bool buildPictures(const FontSet& fonts, std::vector<Picture>& pictures, std::string& error) {
  std::vector<Picture> letters;
  if (!buildLetters(fonts, letters, error)) return false;
  pictures.clear();
  pictures.push_back(buildNewmap());
  pictures.push_back(buildFlare());
  pictures.push_back(buildVemlor(fonts));
  pictures.push_back(buildTramnesk(fonts));
  for (Picture& letter : letters) pictures.push_back(std::move(letter));
  pictures.push_back(buildTonk(fonts));
  pictures.push_back(buildTonkvale(fonts));
  pictures.push_back(buildZq(fonts));
  pictures.push_back(buildFrameTitle("vindrel", "VINDREL", fonts, 80, 62, ice(), rgb(0, 20, 60), stored(24, false)));
  pictures.push_back(buildMurrik(fonts));
  pictures.push_back(buildFrameTitle("pessin", "PESSIN", fonts, 176, 160, ember(), rgb(50, 0, 20), stored(32, false),
                                     paintLorenzTrace));
  pictures.push_back(buildYarth(fonts));
  pictures.push_back(buildFellum(fonts));
  pictures.push_back(buildCadrip(fonts));
  pictures.push_back(buildLumbo(fonts));
  pictures.push_back(buildNameStrip("skarrow", "SKARROW", fonts.boldOblique, 40, 58, mint(), rgb(0, 30, 20), kOverTunnel,
                                    kKeyMagenta, stored(24, false), 2, Anchor::Left, 14));
  pictures.push_back(buildNameStrip("ninquo", "NINQUO", fonts.bold, 40, 60, ice(), rgb(0, 16, 50), kOverTunnel, kKeyBlack,
                                    stored(24, true), 3, Anchor::Right, 306));
  pictures.push_back(buildNameStrip("jx", "JX", fonts.bold, 48, 60, gold(), rgb(40, 12, 0), kOverTunnel, kKeyGreen,
                                    stored(32, false), 12));
  pictures.push_back(buildNameStrip("wembil", "WEMBIL", fonts.boldOblique, 40, 62, violet(), rgb(24, 0, 40), kOverTunnel,
                                    kKeyMagenta, stored(16, false), 3, Anchor::Left, 14));
  pictures.push_back(buildNameStrip("taf", "TAF", fonts.bold, 52, 66, ember(), rgb(40, 0, 20), kOverTunnel, kKeyBlack,
                                    stored(24, false), 14));
  pictures.push_back(buildOrlimet(fonts));
  return true;
}

}  // namespace datagen
