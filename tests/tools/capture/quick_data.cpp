// The end-to-end tests' small data set: keyed rectangles and a tone-and-W module.
#include "tests/tools/capture/quick_data.hpp"

#include <cmath>
#include <filesystem>
#include <iterator>

#include "driver/show_manifest.hpp"
#include "tga/tga_writer.hpp"
#include "xmwriter/xm_writer.hpp"

namespace quick {
namespace {

struct PictureSpec {
  Picture picture;
  int width;
  int height;
  std::uint32_t colour;
  bool keyed;  // a key-coloured border around a solid block, else solid all over

  // The file's name without .tga, as the show manifest gives it.
  std::string name() const {
    const std::string file = show::pictureFile(picture).file;
    return file.substr(0, file.size() - 4);
  }
};

using enum Picture;

// Sizes fit the places the scenes put them; every colour differs from every other.
constexpr PictureSpec kPictures[] = {
    {Newmap, 256, 256, 0xFF808080u, false}, {Flare, 16, 16, 0xFF604020u, false},
    {Vemlor, 320, 40, 0xFF10C0C0u, true},   {Tramnesk, 320, 200, 0xFF2040A0u, true},
    {G, 40, 44, 0xFFE02020u, true},         {L, 40, 44, 0xFF20E020u, true},
    {I, 40, 44, 0xFF2020E0u, true},         {M, 40, 44, 0xFFE0E020u, true},
    {T, 40, 44, 0xFF20E0E0u, true},         {A, 40, 44, 0xFFE020E0u, true},
    {X, 40, 44, 0xFFF0A040u, true},         {Tonk, 320, 40, 0xFFA0F040u, true},
    {Tonkvale, 320, 120, 0xFF40A0F0u, true}, {Zq, 80, 30, 0xFFC08040u, true},
    {Vindrel, 320, 40, 0xFF80C040u, true},  {Murrik, 200, 30, 0xFF4080C0u, true},
    {Pessin, 320, 40, 0xFFC04080u, true},   {Yarth, 320, 40, 0xFF8040C0u, true},
    {Fellum, 320, 200, 0xFF406040u, false}, {Cadrip, 320, 40, 0xFF60A0A0u, true},
    {Lumbo, 120, 40, 0xFFA060A0u, true},    {Skarrow, 320, 40, 0xFFA0A060u, true},
    {Ninquo, 320, 40, 0xFF6060C0u, true},   {Jx, 320, 40, 0xFFC06060u, true},
    {Wembil, 320, 40, 0xFF60C060u, true},   {Taf, 320, 40, 0xFFD0D0D0u, true},
    {Orlimet, 320, 60, 0xFFF06020u, true},
};

// One spec for every picture, in load order.
constexpr bool coversThePictures() {
  if (std::size(kPictures) != static_cast<std::size_t>(kPictureCount)) return false;
  for (int i = 0; i < kPictureCount; ++i) {
    if (kPictures[i].picture != static_cast<Picture>(i)) return false;
  }
  return true;
}
static_assert(coversThePictures(), "the quick data set needs one picture for each of the manifest's, in its order");

const PictureSpec* find(const std::string& name) {
  for (const PictureSpec& spec : kPictures) {
    if (name == spec.name()) return &spec;
  }
  return nullptr;
}

// The tramnesk frame keeps its middle clear so the flares show through.
bool keyedAt(const PictureSpec& spec, int x, int y) {
  if (!spec.keyed) return false;
  if (spec.picture == Tramnesk) return (x == 0 && y == 0) || (x >= 20 && x < 300 && y >= 20 && y < 180);
  return x < 2 || y < 2 || x >= spec.width - 2 || y >= spec.height - 2;
}

std::vector<std::uint32_t> picturePixels(const PictureSpec& spec) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(spec.width) * spec.height);
  for (int y = 0; y < spec.height; ++y) {
    for (int x = 0; x < spec.width; ++x) {
      std::uint32_t colour = spec.colour;
      // The tunnel's map gets a pattern so that its motion shows.
      if (spec.picture == Newmap) colour = ((x / 16 + y / 16) % 2 == 0) ? 0xFFF0F0F0u : 0xFF404080u;
      // The flare is a bright dot in a dark square.
      if (spec.picture == Flare) {
        const int dx = x - 8;
        const int dy = y - 8;
        colour = dx * dx + dy * dy < 20 ? 0xFFFFE0A0u : 0xFF000000u;
      }
      pixels[static_cast<std::size_t>(y) * spec.width + x] = keyedAt(spec, x, y) ? kKey : colour;
    }
  }
  return pixels;
}

xm::Instrument toneInstrument() {
  xm::Instrument instrument;
  instrument.name = "tone";
  xm::Sample sample;
  sample.name = "sine";
  constexpr int kLength = 64;
  for (int i = 0; i < kLength; ++i) {
    sample.data16.push_back(static_cast<std::int16_t>(8000.0 * std::sin(2.0 * 3.14159265358979 * i / kLength)));
  }
  sample.loopMode = xm::LoopMode::Forward;
  sample.loopStart = 0;
  sample.loopLength = kLength;
  instrument.samples.push_back(sample);
  return instrument;
}

}  // namespace

const std::vector<std::string>& pictureNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const PictureSpec& spec : kPictures) all.push_back(spec.name());
    return all;
  }();
  return names;
}

std::uint32_t pictureColour(const std::string& name) {
  const PictureSpec* spec = find(name);
  return spec != nullptr ? spec->colour : 0;
}

void pictureSize(const std::string& name, int& width, int& height) {
  const PictureSpec* spec = find(name);
  width = spec != nullptr ? spec->width : 0;
  height = spec != nullptr ? spec->height : 0;
}

bool writeDataSet(const std::string& directory, const std::vector<Cue>& script, int leadRows, std::string& error) {
  const std::filesystem::path data = std::filesystem::path(directory) / show::kDataDirectory;
  std::error_code code;
  std::filesystem::create_directories(data, code);
  for (const PictureSpec& spec : kPictures) {
    const std::vector<std::uint8_t> bytes = tga::encodeTrueColour(picturePixels(spec), spec.width, spec.height, 32);
    const std::string path = (data / show::pictureFile(spec.picture).file).string();
    if (!tga::writeFile(path, bytes)) {
      error = "cannot write " + path;
      return false;
    }
  }

  xm::Module module;
  module.name = "quick script";
  module.channels = 2;
  module.speed = kSpeed;
  module.bpm = kBpm;
  module.instruments.push_back(toneInstrument());
  std::vector<std::pair<std::uint32_t, int>> rows;  // (code or 0, at row)
  int row = leadRows;
  for (const Cue& cue : script) {
    rows.emplace_back(cue.code, row);
    row += cue.rows;
  }
  const int totalRows = row;
  for (int first = 0, index = 0; first < totalRows; first += 64, ++index) {
    const int length = totalRows - first < 64 ? totalRows - first : 64;
    xm::Pattern pattern(length, 2);
    for (int r = 0; r < length; r += 4) {
      xm::Cell& note = pattern.at(r, 0);
      note.note = xm::noteNumber((first + r) % 8 == 0 ? "C-5" : "G-4");
      note.instrument = 1;
      note.volume = 0x10 + 40;
    }
    for (const auto& [value, at] : rows) {
      if (at >= first && at < first + length) {
        pattern.at(at - first, 1).effect = xm::kEffectSync;
        pattern.at(at - first, 1).parameter = static_cast<std::uint8_t>(value);
      }
    }
    module.patterns.push_back(pattern);
    module.orders.push_back(static_cast<std::uint8_t>(index));
  }
  if (!xm::writeFile(module, (data / show::kModuleFile).string().c_str(), &error)) return false;
  return true;
}

}  // namespace quick
