// Designs of the presentation's pictures: the logo letters, the title and caption
// cards, the tunnel's wall map, the flare, the flare scenes' frame and the landscape.
#include "tools/datagen/pictures.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "tools/datagen/lettering.hpp"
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

// A small diamond ornament centred at (cx, cy).
void paintDiamond(Canvas& canvas, int cx, int cy, int radius, Colour colour, Colour outline) {
  Mask shape(2 * radius + 5, 2 * radius + 5);
  const int c = radius + 2;
  for (int y = 0; y < shape.height; ++y)
    for (int x = 0; x < shape.width; ++x)
      shape.ref(x, y) = clamp01(static_cast<float>(radius) + 0.5f - static_cast<float>(std::abs(x - c) + std::abs(y - c)));
  canvas.paint(dilate(shape, 1.0f), cx - c, cy - c, outline);
  canvas.paint(shape, cx - c, cy - c, colour);
}

// ---------------------------------------------------------------- the logo letters

struct LetterLayout {
  int size = 0;
  int tracking = 0;
  int start = 0;
  std::vector<int> boundaries;  // first column owned by letter k + 1
  int right = 0;                // last column touched by the word
};

constexpr int kLetterHeight = 44;
constexpr float kLetterOutline = 2.0f;
constexpr int kLetterShadow = 3;

// Chooses size and spacing so that every letter's pixels lie right of the column at
// which its picture is placed, and the pictures stay about 40 pixels wide.
bool layoutLetters(const Font& font, LetterLayout& best) {
  const int reach = static_cast<int>(kLetterOutline) + 1;
  double bestCost = 1e9;
  for (int size = 50; size >= 40; --size) {
    for (int tracking = -2; tracking <= 16; ++tracking) {
      const TextMask word = font.render("GLIMTAX", size, tracking, 0);
      if (word.inkLeft.size() != 7) continue;
      // Capitals must fit the picture height with outline and shadow.
      const int inkHeight = word.baseline + 1;
      if (inkHeight + 2 * reach + kLetterShadow + 1 > kLetterHeight) continue;
      std::vector<int> cut(6);
      for (int k = 0; k < 6; ++k) cut[static_cast<std::size_t>(k)] = (word.inkRight[static_cast<std::size_t>(k)] + reach + kLetterShadow + word.inkLeft[static_cast<std::size_t>(k) + 1] - reach + 1) / 2;
      int start = kLetterColumns[0] + 1 + reach - word.inkLeft[0];
      for (int k = 0; k < 6; ++k) {
        start = std::max(start, kLetterColumns[k + 1] - cut[static_cast<std::size_t>(k)]);
        // Neighbours must not touch: the gap holds both outlines and the shadow.
        if (word.inkLeft[static_cast<std::size_t>(k) + 1] - word.inkRight[static_cast<std::size_t>(k)] < 2 * reach + kLetterShadow) start = INT_MAX / 2;
      }
      if (start >= INT_MAX / 4) continue;
      const int right = start + word.inkRight[6] + reach + kLetterShadow;
      if (right > 316) continue;
      double cost = 0;
      int previous = kLetterColumns[0];
      for (int k = 0; k < 7; ++k) {
        const int end = k < 6 ? start + cut[static_cast<std::size_t>(k)] : right + 1;
        const int width = end - kLetterColumns[k];
        cost = std::max(cost, std::abs(width - 40.0));
        previous = end;
      }
      (void)previous;
      // Prefer a centred word and larger letters.
      const int left = start + word.inkLeft[0];
      cost += std::abs((left + right) / 2.0 - 160.0) * 0.3 - size * 0.5;
      if (cost < bestCost) {
        bestCost = cost;
        best.size = size;
        best.tracking = tracking;
        best.start = start;
        best.right = right;
        best.boundaries.clear();
        for (int k = 0; k < 6; ++k) best.boundaries.push_back(start + cut[static_cast<std::size_t>(k)]);
      }
    }
  }
  return best.size > 0;
}

// Cuts letter k's picture out of the picture of the whole word.
Picture sliceLetter(const Picture& word, int k, const LetterLayout& layout, const std::string& name, Storage storage) {
  const int x0 = kLetterColumns[k];
  const int ownedFrom = k == 0 ? x0 : layout.boundaries[static_cast<std::size_t>(k) - 1];
  const int ownedTo = k == 6 ? layout.right + 1 : layout.boundaries[static_cast<std::size_t>(k)];
  Picture letter;
  letter.name = name;
  letter.width = ownedTo - x0 + 1;
  letter.height = kLetterHeight;
  letter.keyed = true;
  letter.key = word.key;
  letter.storage = storage;
  letter.pixels.assign(static_cast<std::size_t>(letter.width) * letter.height, word.key);
  letter.drawn.assign(letter.pixels.size(), 0);
  for (int y = 0; y < letter.height; ++y) {
    for (int x = 0; x < letter.width; ++x) {
      const int wx = x0 + x;
      if (wx < ownedFrom || wx >= ownedTo || (x == 0 && y == 0)) continue;
      const std::size_t from = static_cast<std::size_t>(kLetterRow + y) * word.width + wx;
      const std::size_t to = static_cast<std::size_t>(y) * letter.width + x;
      letter.pixels[to] = word.pixels[from];
      letter.drawn[to] = word.drawn[from];
    }
  }
  return letter;
}

bool buildLetters(const FontSet& fonts, std::vector<Picture>& letters, std::string& error) {
  LetterLayout layout;
  if (!layoutLetters(fonts.bold, layout)) {
    error = "the logo letters do not fit their places with this font";
    return false;
  }
  Canvas canvas(320, 200);
  TextStyle style = titleStyle(fonts.bold, layout.size, chrome(), rgb(24, 48, 120));
  style.tracking = layout.tracking;
  style.outlineWidth = kLetterOutline;
  style.shadowDx = kLetterShadow;
  style.shadowDy = kLetterShadow;
  style.shadow = rgb(2, 2, 10);
  style.bevel = 0.8f;
  const TextMask probe = fonts.bold.render("GLIMTAX", layout.size, layout.tracking, 0);
  // Baseline so the capitals sit inside the 44 rows with a clear first row.
  const int baseline = kLetterRow + 1 + static_cast<int>(kLetterOutline) + 1 + probe.baseline;
  paintText(canvas, style, "GLIMTAX", layout.start + probe.inkLeft[0], baseline, Anchor::Left);
  const Picture word = finishKeyed(canvas, "logo", kOverBlack, kKeyBlack, stored(32, false));
  const char* names[7] = {"g", "l", "i", "m", "t", "a", "x"};
  const Storage storages[7] = {stored(32, false), stored(24, false), stored(16, false), stored(32, true),
                               stored(24, false), stored(32, false), stored(8, false)};
  for (int k = 0; k < 7; ++k) letters.push_back(sliceLetter(word, k, layout, names[k], storages[k]));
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
      // Engraved cross line across large panels.
      if (panel.w == 64 && panel.h == 64 && (std::abs(lx - 32) <= 0) ) c = scaled(c, 0.6f);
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
// add nothing to the scene.
Picture buildFlare() {
  constexpr int kSize = 64;
  Canvas canvas(kSize, kSize);
  canvas.fill([](int x, int y) {
    const float dx = (x + 0.5f - kSize / 2.0f) / (kSize / 2.0f);
    const float dy = (y + 0.5f - kSize / 2.0f) / (kSize / 2.0f);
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
    const float sd = std::sqrt((fx - sunX) * (fx - sunX) + (fy - kHorizon) * (fy - kHorizon) * 2.2f);
    c = mix(c, rgb(255, 230, 170), clamp01(std::exp(-sd / 26.0f)) * 0.85f);
    const int iy = static_cast<int>(fy);
    if (iy >= 0 && iy < kH) {
      const float star = stars[static_cast<std::size_t>(iy) * kW + x];
      c = mix(c, rgb(255, 250, 235), star);
    }
    // Planet with bands, lit from the sun's side, and a tilted ring.
    const float px = fx - planetX, py = fy - planetY;
    const float ringU = px * 0.96f + py * 0.28f, ringV = (-px * 0.28f + py * 0.96f) * 4.2f;
    const float ringD = std::sqrt(ringU * ringU + ringV * ringV);
    const bool ringFront = ringV > 0;
    auto ring = [&](Colour under) {
      if (ringD > planetR * 1.35f && ringD < planetR * 2.05f) {
        const float band = 0.55f + 0.45f * std::sin(ringD * 0.55f);
        return mix(under, mix(rgb(255, 210, 160), rgb(180, 120, 160), band), 0.75f);
      }
      return under;
    };
    if (!ringFront) c = ring(c);
    const float pd = std::sqrt(px * px + py * py);
    if (pd < planetR + 0.5f) {
      const float nz = std::sqrt(std::max(0.0f, 1.0f - (pd / planetR) * (pd / planetR)));
      const float light = clamp01(0.15f + 0.85f * (-px / planetR * 0.7f + nz * 0.6f - py / planetR * 0.2f));
      const float bands = 0.5f + 0.5f * std::sin(py * 0.42f + std::sin(px * 0.09f) * 2.0f);
      Colour surface = mix(rgb(120, 70, 150), rgb(250, 190, 160), bands);
      surface = scaled(surface, 0.12f + 0.95f * light);
      c = mix(c, surface, clamp01(planetR + 0.5f - pd));
    }
    if (ringFront) c = ring(c);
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
  Mask rivet = roundedRect(7, 7, 0.5f, 0.5f, 6.5f, 6.5f, 3);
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
  const TextMask probe = font.render(text, size, tracking, 0);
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
                        std::vector<GradientStop> fill, Colour outline, Storage storage) {
  Canvas canvas(320, height);
  TextStyle title = titleStyle(fonts.bold, 40, std::move(fill), outline);
  title.tracking = 4;
  title.outlineWidth = 2.0f;
  const TextPlacement placed = paintText(canvas, title, text, 160, baseline);
  paintDiamond(canvas, placed.left - 16, (placed.top + placed.bottom) / 2, 5, gradientAt(title.fill, 0.3f), outline);
  paintDiamond(canvas, placed.right + 16, (placed.top + placed.bottom) / 2, 5, gradientAt(title.fill, 0.3f), outline);
  return finishKeyed(canvas, name, kOverBlack, kKeyMagenta, storage);
}

Picture buildMurrik(const FontSet& fonts) {
  Canvas canvas(282, 36);
  TextStyle text = titleStyle(fonts.condensedBold, 26, silver(), rgb(60, 0, 10));
  text.tracking = 12;
  text.outlineWidth = 1.5f;
  text.shadowDx = 2;
  text.shadowDy = 2;
  const TextPlacement placed = paintText(canvas, text, "MURRIK", 141, 25);
  paintRule(canvas, 6, placed.left - 10, 16, 3, rgb(230, 40, 60), rgb(30, 0, 0));
  paintRule(canvas, placed.right + 10, 276, 16, 3, rgb(230, 40, 60), rgb(30, 0, 0));
  return finishKeyed(canvas, "murrik", kOverBlack, kKeyGreen, stored(16, true));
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
  paintText(canvas, title, "YARTH", 160, 58);
  return finishKeyed(canvas, "yarth", rgb(30, 16, 60), kKeyMagenta, stored(24, false));
}

Picture buildCadrip(const FontSet& fonts) {
  Canvas canvas(196, 200);
  TextStyle title = titleStyle(fonts.bold, 38, violet(), rgb(20, 0, 40));
  title.tracking = 1;
  title.outlineWidth = 2.5f;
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
  paintText(canvas, text, "LUMBO", kW / 2, 28);
  return finishKeyed(canvas, "lumbo", kOverFeedback, kKeyBlack, stored(8, true));
}

Picture buildOrlimet(const FontSet& fonts) {
  Canvas canvas(320, 200);
  TextStyle title = titleStyle(fonts.bold, 50, gold(), rgb(40, 12, 4));
  title.bevel = 0.7f;
  const TextPlacement placed = paintText(canvas, title, "Vantrelle", 160, 92);
  TextStyle logo = titleStyle(fonts.bold, 22, chrome(), rgb(8, 14, 44));
  logo.tracking = 9;
  logo.outlineWidth = 2.0f;
  logo.shadowDx = 2;
  logo.shadowDy = 2;
  const TextPlacement word = paintText(canvas, logo, "GLIMTAX", 160, 126);
  paintRule(canvas, placed.left, word.left - 12, 117, 2, rgb(255, 210, 120), rgb(20, 8, 4));
  paintRule(canvas, word.right + 12, placed.right, 117, 2, rgb(255, 210, 120), rgb(20, 8, 4));
  TextStyle name = titleStyle(fonts.condensedBold, 14, silver(), rgb(10, 10, 30));
  name.tracking = 5;
  name.outlineWidth = 1.5f;
  name.shadowDx = 1;
  name.shadowDy = 1;
  paintText(canvas, name, "ORLIMET", 160, 182);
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
  pictures.push_back(buildFrameTitle("pessin", "PESSIN", fonts, 176, 160, ember(), rgb(50, 0, 20), stored(32, false)));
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
