// Quantisation and TGA encoding of the generated pictures.
#include "tools/datagen/encode.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "tga/tga_writer.hpp"

namespace datagen {
namespace {

// Reduces a picture to the colours its file depth can hold and passes it to the TGA writer. The
// depth picks the path: a median-cut palette with nearest-entry lookup for 8 bits, ordered dither
// for 16, and unchanged channels for 24 and 32. Each path rewrites the picture's pixels and key in
// place to the stored colours, and in a keyed picture moves a drawn colour that meets the key one
// step away in blue. That test has to follow the rounding, since rounding can itself produce the
// key.
unsigned channel(std::uint32_t argb, int shift) { return (argb >> shift) & 0xFFu; }

std::uint32_t opaque(unsigned r, unsigned g, unsigned b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }

// Changes the blue channel by one step of `unit` so the colour stops equalling the key.
std::uint32_t nudgedBlue(std::uint32_t argb, unsigned unit) {
  const unsigned blue = channel(argb, 0);
  // Steps down only where stepping up would pass 255: with a unit of 1, 128 becomes 129 and 255
  // becomes 254.
  const unsigned next = blue + unit <= 255u ? blue + unit : blue - unit;
  return (argb & 0xFFFFFF00u) | next;
}

// Repeats the top bits in the low ones so that five bits span the full range: 31 gives 255, 16
// gives 132 and 0 stays 0.
unsigned expand5(unsigned v) { return (v << 3) | (v >> 2); }

// 16 bits: each channel to five bits with a 4 x 4 ordered dither, so gradients band less.
void quantise16(Picture& picture) {
  static constexpr std::array<int, 16> kBayer = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
  auto five = [](std::uint32_t argb, int shift, int threshold) {
    // The thresholds shift the value by -4 to 3 before the low three bits are dropped. A value of
    // 102 reaches 104, and so level 13, in 4 of the 16 cells and stays at level 12 in the others.
    const int v = static_cast<int>(channel(argb, shift)) + (threshold - 8) / 2;
    return static_cast<unsigned>(std::clamp(v, 0, 255)) >> 3;
  };
  const std::uint32_t key = picture.key;
  // The key is cut to five bits without dither, so it is the same at each pixel.
  const unsigned keyR = channel(key, 16) >> 3, keyG = channel(key, 8) >> 3, keyB = channel(key, 0) >> 3;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * picture.width + x;
      unsigned r, g, b;
      if (picture.drawn[i]) {
        const int t = kBayer[static_cast<std::size_t>((y & 3) * 4 + (x & 3))];
        r = five(picture.pixels[i], 16, t);
        g = five(picture.pixels[i], 8, t);
        b = five(picture.pixels[i], 0, t);
        if (picture.keyed && r == keyR && g == keyG && b == keyB) b = b < 31 ? b + 1 : b - 1;
      } else {
        r = keyR, g = keyG, b = keyB;
      }
      picture.pixels[i] = opaque(expand5(r), expand5(g), expand5(b));
    }
  }
  // The key gets the same expansion as the pixels, so comparing the two still works: a blue of 100
  // becomes 12 and then 99.
  picture.key = opaque(expand5(keyR), expand5(keyG), expand5(keyB));
}

// A group of distinct colours that will share one palette entry. The extent and shift are cached,
// so measure() must run again whenever the colours change.
struct ColourBox {
  std::vector<std::pair<std::uint32_t, int>> colours;  // colour, count
  int longestShift = 0;
  unsigned extent = 0;
  void measure() {
    extent = 0;
    for (int shift : {16, 8, 0}) {
      unsigned lo = 255, hi = 0;
      for (const auto& [c, n] : colours) {
        lo = std::min(lo, channel(c, shift));
        hi = std::max(hi, channel(c, shift));
      }
      // On a tie the later channel wins, in the order red, green, blue. An empty box has hi below
      // lo, and the second test keeps the wrapped difference out.
      if (hi - lo >= extent && hi >= lo) {
        extent = hi - lo;
        longestShift = shift;
      }
    }
  }
  // Weighs each colour by its pixel count: 100 seen three times and 200 once give 125. The box
  // must not be empty, as the sum is divided by the count.
  std::uint32_t average() const {
    double r = 0, g = 0, b = 0, n = 0;
    for (const auto& [c, count] : colours) {
      r += channel(c, 16) * static_cast<double>(count);
      g += channel(c, 8) * static_cast<double>(count);
      b += channel(c, 0) * static_cast<double>(count);
      n += count;
    }
    auto round = [n](double v) { return static_cast<unsigned>(std::clamp(v / n + 0.5, 0.0, 255.0)); };
    return opaque(round(r), round(g), round(b));
  }
};

// Median cut of the drawn colours into at most `entries` colours.
std::vector<std::uint32_t> medianCut(const Picture& picture, int entries) {
  std::map<std::uint32_t, int> counts;
  for (std::size_t i = 0; i < picture.pixels.size(); ++i)
    if (picture.drawn[i]) ++counts[picture.pixels[i] | 0xFF000000u];
  std::vector<ColourBox> boxes(1);
  boxes[0].colours.assign(counts.begin(), counts.end());
  boxes[0].measure();
  while (static_cast<int>(boxes.size()) < entries) {
    std::size_t pick = boxes.size();
    for (std::size_t b = 0; b < boxes.size(); ++b)
      if (boxes[b].colours.size() > 1 && (pick == boxes.size() || boxes[b].extent > boxes[pick].extent)) pick = b;
    // Each box is down to one colour, so the palette ends up smaller than asked.
    if (pick == boxes.size()) break;
    ColourBox& box = boxes[pick];
    const int shift = box.longestShift;
    // Ties on the channel fall back to the whole colour, so the order, and with it the cut, is
    // fully determined.
    std::sort(box.colours.begin(), box.colours.end(), [shift](const auto& a, const auto& b) {
      return channel(a.first, shift) != channel(b.first, shift) ? channel(a.first, shift) < channel(b.first, shift) : a.first < b.first;
    });
    long long total = 0;
    for (const auto& entry : box.colours) total += entry.second;
    long long running = 0;
    std::size_t cut = 1;
    // Cuts after the colour that brings the running count to half the pixels: counts 5, 1, 1, 1
    // cut after the first. Stopping before the last colour leaves the upper box at least one.
    for (std::size_t k = 0; k + 1 < box.colours.size(); ++k) {
      running += box.colours[k].second;
      cut = k + 1;
      if (running * 2 >= total) break;
    }
    ColourBox upper;
    upper.colours.assign(box.colours.begin() + static_cast<std::ptrdiff_t>(cut), box.colours.end());
    box.colours.resize(cut);
    box.measure();
    upper.measure();
    // This may move the boxes in memory, so `box` must not be used after it.
    boxes.push_back(std::move(upper));
  }
  std::vector<std::uint32_t> palette;
  for (const ColourBox& box : boxes)
    if (!box.colours.empty()) palette.push_back(box.average());
  return palette;
}

// Squared distance weighted by channel: a difference of 10 costs 400 in green, 300 in red and 200
// in blue.
int distance(std::uint32_t a, std::uint32_t b) {
  const int dr = static_cast<int>(channel(a, 16)) - static_cast<int>(channel(b, 16));
  const int dg = static_cast<int>(channel(a, 8)) - static_cast<int>(channel(b, 8));
  const int db = static_cast<int>(channel(a, 0)) - static_cast<int>(channel(b, 0));
  return dr * dr * 3 + dg * dg * 4 + db * db * 2;
}

// Row order as the picture asks. A top-down file sets bit 5 of its descriptor alone:
// that is the bit every common reader takes for "top row first", while bit 4, which
// only this presentation's reader also accepts for it, means "right to left" to them.
tga::WriteOptions fileOptions(const Picture& picture) {
  tga::WriteOptions options;
  options.rowOrder = picture.storage.topDown ? tga::RowOrder::TopDown : tga::RowOrder::BottomUp;
  options.topDownMark = tga::TopDownMark::Bit5Only;
  return options;
}

std::vector<std::uint8_t> encodeColourMapped(Picture& picture) {
  // A keyed picture gives the key entry 0 of its own; no other entry may equal it.
  std::vector<std::uint32_t> palette;
  if (picture.keyed) palette.push_back(picture.key | 0xFF000000u);
  // With the key's own entry the palette stays within 256, so an index fits in a byte.
  for (std::uint32_t c : medianCut(picture, picture.keyed ? 255 : 256)) {
    if (picture.keyed && c == palette[0]) c = nudgedBlue(c, 1);
    palette.push_back(c);
  }
  if (picture.keyed) picture.key |= 0xFF000000u;
  // The search starts past the key entry, so a drawn pixel cannot turn transparent. Undrawn pixels
  // keep index 0, which is the key in a keyed picture.
  const std::size_t first = picture.keyed ? 1 : 0;
  std::vector<std::uint8_t> indices(picture.pixels.size(), 0);
  // Remembers the entry found for each colour, so the palette is searched once per distinct
  // colour, not per pixel.
  std::map<std::uint32_t, std::uint8_t> nearest;
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    if (!picture.drawn[i]) continue;
    const std::uint32_t c = picture.pixels[i] | 0xFF000000u;
    auto found = nearest.find(c);
    if (found == nearest.end()) {
      std::size_t best = first;
      for (std::size_t k = first; k < palette.size(); ++k)
        if (distance(c, palette[k]) < distance(c, palette[best])) best = k;
      found = nearest.emplace(c, static_cast<std::uint8_t>(best)).first;
    }
    indices[i] = found->second;
  }
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = palette[indices[i]];
  return tga::encodeColourMapped(indices, picture.width, picture.height, palette, 24, fileOptions(picture));
}

}  // namespace

std::vector<std::uint8_t> encodePicture(Picture& picture) {
  const int bits = picture.storage.bitsPerPixel;
  if (bits == 8) return encodeColourMapped(picture);
  if (bits == 16) {
    quantise16(picture);
  } else if (bits == 24 || bits == 32) {
    // Key and pixels both get a full top byte before they are compared; a difference there would
    // hide a match.
    picture.key |= 0xFF000000u;
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
      picture.pixels[i] |= 0xFF000000u;
      if (picture.keyed && picture.drawn[i] && picture.pixels[i] == picture.key) picture.pixels[i] = nudgedBlue(picture.pixels[i], 1);
      if (picture.keyed && !picture.drawn[i]) picture.pixels[i] = picture.key;
    }
  } else {
    return {};
  }
  return tga::encodeTrueColour(picture.pixels, picture.width, picture.height, bits, fileOptions(picture));
}

}  // namespace datagen
