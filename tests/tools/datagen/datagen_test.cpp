// The generated data set: complete, readable by the program's own picture reader, laid
// out as the scenes rely on (sizes, row order, transparent keys), a module whose W
// commands in play order are the scene script, and the same bytes on every run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <map>
#include <png.h>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver/show_manifest.hpp"
#include "platform/surface.hpp"
#include "tools/datagen/encode.hpp"
#include "tools/datagen/pictures.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the generator; returns its exit status and what it wrote to stderr.
int runGenerator(const std::string& arguments, std::string* errors = nullptr) {
  const std::string errorFile = testing::TempDir() + "datagen_stderr_" + std::to_string(getpid());
  const std::string command = std::string(VANTRELLE_DATAGEN) + " " + arguments + " 2>" + errorFile;
  const int status = std::system(command.c_str());
  if (errors) {
    std::ifstream in(errorFile);
    errors->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::remove(errorFile.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

fs::path freshDirectory(const std::string& name) {
  const fs::path dir = fs::path(testing::TempDir()) / ("vantrelle_datagen_" + name + "_" + std::to_string(getpid()));
  fs::remove_all(dir);
  return dir;
}

// How the presentation loads each picture and where its scenes place it, as the show
// manifest says.
struct PictureUse {
  std::string name;  // the file without .tga
  bool console;
  std::vector<std::pair<int, int>> places;  // (x, y) of every blit; empty for non-blitted
};

const std::vector<PictureUse>& pictureUses() {
  static const std::vector<PictureUse> uses = [] {
    std::vector<PictureUse> all;
    for (const show::PictureFile& file : show::kPictures) {
      PictureUse use{std::string(file.file), file.form == show::PictureForm::Console, {}};
      use.name.resize(use.name.size() - std::string_view(".tga").size());
      for (const show::Scene& scene : show::kScenes) {
        for (const show::Step& step : scene.steps) {
          if (step.action != show::Action::Blit || step.picture != file.picture) continue;
          const std::pair<int, int> place{step.x, step.y};
          if (std::find(use.places.begin(), use.places.end(), place) == use.places.end()) use.places.push_back(place);
        }
      }
      all.push_back(use);
    }
    return all;
  }();
  return uses;
}

std::uint32_t pixelAt(Surface& surface, int x, int y) {
  const auto* top = static_cast<const std::uint8_t*>(surface.lock());
  std::uint32_t value = 0;
  std::memcpy(&value, top + static_cast<std::ptrdiff_t>(y) * surface.pitch() + 4 * x, sizeof value);
  return value;
}

class GeneratedData : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = new fs::path(freshDirectory("set"));
    icons_ = new fs::path(freshDirectory("icons"));
    status_ = runGenerator(directory_->string() + " --icons " + icons_->string());
  }
  static void TearDownTestSuite() {
    fs::remove_all(*directory_);
    fs::remove_all(*icons_);
    delete directory_;
    delete icons_;
  }
  void SetUp() override { ASSERT_EQ(status_, 0) << "the generator failed"; }

  static std::string path(const std::string& file) { return (*directory_ / file).string(); }

  // Loads a picture as the presentation does and converts it to ARGB8888.
  static bool load(Surface& surface, const PictureUse& use) {
    surface.loadPicture(nullptr, path(std::string(use.name) + ".tga").c_str(), use.console ? kConsoleLayout : kFreeLayout);
    return surface.convert(Format::ARGB8888) == 1;
  }

  static fs::path* directory_;
  static fs::path* icons_;
  static int status_;
};

fs::path* GeneratedData::directory_ = nullptr;
fs::path* GeneratedData::icons_ = nullptr;
int GeneratedData::status_ = -1;

TEST_F(GeneratedData, HoldsExactlyThePicturesAndTheModule) {
  std::set<std::string> expected{show::kModuleFile};
  for (const show::PictureFile& file : show::kPictures) expected.insert(file.file);
  for (const char* file : show::kExtraDataFiles) expected.insert(file);
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(*directory_)) found.insert(entry.path().filename().string());
  EXPECT_EQ(found, expected);
}

TEST_F(GeneratedData, EveryPictureLoadsAndFitsWhereTheScenesPlaceIt) {
  for (const PictureUse& use : pictureUses()) {
    SCOPED_TRACE(use.name);
    Surface surface;
    ASSERT_TRUE(load(surface, use));
    for (const auto& [x, y] : use.places) {
      EXPECT_LE(x + surface.width(), show::kScreenWidth);
      EXPECT_LE(y + surface.height(), show::kScreenHeight);
    }
  }
}

TEST_F(GeneratedData, SizesAndRowOrderAreWhatTheEffectsRequire) {
  std::map<std::string, Surface> loaded;
  for (const PictureUse& use : pictureUses()) ASSERT_TRUE(load(loaded[use.name], use)) << use.name;
  // The tunnel reads its map as 256 contiguous rows of 256 pixels.
  EXPECT_EQ(loaded["newmap"].width(), 256);
  EXPECT_EQ(loaded["newmap"].height(), 256);
  EXPECT_EQ(loaded["newmap"].pitch(), 1024);
  // The frame is copied whole onto the 320-wide top-down work surface.
  EXPECT_EQ(loaded["tramnesk"].width(), 320);
  EXPECT_EQ(loaded["tramnesk"].height(), 200);
  EXPECT_EQ(loaded["tramnesk"].pitch(), 1280);
  // The landscape is loaded free, so only a top-down file gives it the same pitch.
  EXPECT_EQ(loaded["fellum"].width(), 320);
  EXPECT_EQ(loaded["fellum"].height(), 200);
  EXPECT_EQ(loaded["fellum"].pitch(), 1280);
  EXPECT_EQ(loaded["tonk"].width(), 320);
  EXPECT_EQ(loaded["tonk"].height(), 40);
  EXPECT_EQ(loaded["lumbo"].width(), 120);
  EXPECT_EQ(loaded["lumbo"].height(), 40);
  for (const char* letter : {"g", "l", "i", "m", "t", "a", "x"}) {
    EXPECT_EQ(loaded[letter].height(), 44) << letter;
    EXPECT_GE(loaded[letter].width(), 30) << letter;
    EXPECT_LE(loaded[letter].width(), 64) << letter;
  }
  const int flareSide = loaded["flare"].width();
  EXPECT_EQ(loaded["flare"].height(), flareSide);
  EXPECT_GE(flareSide, 48);
  EXPECT_LE(flareSide, 96);
  // Some free pictures are stored bottom-up, so the show steps a negative pitch.
  int bottomUp = 0;
  for (auto& [name, surface] : loaded) bottomUp += surface.pitch() < 0 ? 1 : 0;
  EXPECT_GE(bottomUp, 5);
}

TEST_F(GeneratedData, FilesUseTheReadersWholeRange) {
  std::map<int, int> depths;
  int colourMapped = 0, topDown = 0, bottomUp = 0;
  for (const PictureUse& use : pictureUses()) {
    const std::vector<std::uint8_t> bytes = readBytes(path(std::string(use.name) + ".tga"));
    ASSERT_GE(bytes.size(), 18u) << use.name;
    colourMapped += bytes[2] == 1 && bytes[16] == 8 ? 1 : 0;
    ++depths[bytes[16]];
    // Top-down files say so with bit 5 alone: common readers take bit 4 for right to left.
    const unsigned order = bytes[17] & 0x30u;
    EXPECT_TRUE(order == 0x20u || order == 0u) << use.name << ": descriptor " << static_cast<int>(bytes[17]);
    (order == 0x20u ? topDown : bottomUp) += 1;
    const std::string name = use.name;
    if (name == "fellum" || name == "tramnesk" || name == "newmap") {
      EXPECT_EQ(order, 0x20u) << name;
    }
  }
  EXPECT_GE(colourMapped, 1);
  EXPECT_GE(depths[16], 1);
  EXPECT_GE(depths[24], 1);
  EXPECT_GE(depths[32], 1);
  EXPECT_GE(depths[24] + depths[32], 14);
  EXPECT_GE(topDown, 3);
  EXPECT_GE(bottomUp, 5);
}

// A picture as an outside program decodes it: packed RGB, top row first.
struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// Reads a binary PPM (P6), scaling samples of another maximum to 0..255.
bool readPpm(const fs::path& file, Decoded& out) {
  const std::vector<std::uint8_t> bytes = readBytes(file);
  std::size_t at = 0;
  auto token = [&]() {
    std::string t;
    while (at < bytes.size()) {
      const char c = static_cast<char>(bytes[at]);
      if (c == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++at;
        if (!t.empty()) return t;
      } else {
        t += c;
        ++at;
      }
    }
    return t;
  };
  if (token() != "P6") return false;
  out.width = std::atoi(token().c_str());
  out.height = std::atoi(token().c_str());
  const int maxval = std::atoi(token().c_str());
  if (out.width <= 0 || out.height <= 0 || maxval <= 0 || maxval > 65535) return false;
  const std::size_t samples = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 3;
  const std::size_t sampleBytes = maxval > 255 ? 2 : 1;
  if (bytes.size() - at < samples * sampleBytes) return false;
  out.rgb.resize(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    const unsigned v = sampleBytes == 2 ? (bytes[at + 2 * i] << 8u) | bytes[at + 2 * i + 1] : bytes[at + i];
    out.rgb[i] = static_cast<std::uint8_t>((v * 255u + static_cast<unsigned>(maxval) / 2) / static_cast<unsigned>(maxval));
  }
  return true;
}

// The outside readers, each turning a TGA file into a PPM file: netpbm, ImageMagick
// applying the file's own orientation, and Pillow. All come from Debian's packages.
struct OutsideReader {
  const char* name;
  const char* command;  // %1: the TGA file, %2: the PPM to write
};
const OutsideReader kOutsideReaders[] = {
    {"netpbm tgatoppm", "tgatoppm '%1' > '%2'"},
    {"ImageMagick", "/usr/bin/convert '%1' -auto-orient -depth 8 'ppm:%2'"},
    {"Pillow", "/usr/bin/python3 -c \"import sys; from PIL import Image; Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2], 'PPM')\" '%1' '%2'"},
};

bool decodeOutside(const OutsideReader& reader, const std::string& tga, Decoded& out, std::string& why) {
  const std::string ppm = testing::TempDir() + "datagen_outside_" + std::to_string(getpid()) + ".ppm";
  std::string command = reader.command;
  command.replace(command.find("%1"), 2, tga);
  command.replace(command.find("%2"), 2, ppm);
  command += " 2>/dev/null";
  const int status = std::system(command.c_str());
  const bool ok = status == 0 && readPpm(ppm, out);
  std::remove(ppm.c_str());
  if (!ok) why = std::string(reader.name) + " could not decode " + tga + " (is its Debian package installed?)";
  return ok;
}

// Every file shows the same picture in common viewers as in the presentation: each
// outside reader's pixels equal the presentation's reader's, row for row and column for
// column (16-bit files compared at the five bits a channel that they hold).
TEST_F(GeneratedData, OutsideReadersSeeWhatTheShowSees) {
  std::vector<std::pair<std::string, bool>> files;
  for (const PictureUse& use : pictureUses()) files.emplace_back(use.name, use.console);
  files.emplace_back("icon", false);
  for (const auto& [name, console] : files) {
    SCOPED_TRACE(name);
    Surface surface;
    surface.loadPicture(nullptr, path(name + ".tga").c_str(), console ? kConsoleLayout : kFreeLayout);
    ASSERT_EQ(surface.convert(Format::ARGB8888), 1);
    const std::vector<std::uint8_t> bytes = readBytes(path(name + ".tga"));
    const unsigned mask = bytes[16] == 16 ? 0xF8u : 0xFFu;
    for (const OutsideReader& reader : kOutsideReaders) {
      Decoded decoded;
      std::string why;
      ASSERT_TRUE(decodeOutside(reader, path(name + ".tga"), decoded, why)) << why;
      ASSERT_EQ(decoded.width, surface.width()) << reader.name;
      ASSERT_EQ(decoded.height, surface.height()) << reader.name;
      int differing = 0;
      for (int y = 0; y < decoded.height; ++y) {
        for (int x = 0; x < decoded.width; ++x) {
          const std::uint32_t ours = pixelAt(surface, x, y);
          const std::uint8_t* theirs = &decoded.rgb[(static_cast<std::size_t>(y) * decoded.width + x) * 3];
          for (int c = 0; c < 3; ++c) {
            const unsigned mine = (ours >> (16 - 8 * c)) & 0xFFu;
            differing += (mine & mask) != (theirs[c] & mask) ? 1 : 0;
          }
        }
      }
      EXPECT_EQ(differing, 0) << reader.name << " shows the picture otherwise";
    }
  }
}

// Every keyed picture as read back: pixel (0, 0) is the key, and exactly the pixels the
// design draws differ from it in all 32 bits. The design is rendered again in memory.
TEST_F(GeneratedData, KeysMarkExactlyTheUndrawnPixels) {
  datagen::FontSet fonts;
  std::string error;
  ASSERT_TRUE(fonts.open("/usr/share/fonts/truetype/dejavu", error)) << error;
  std::vector<datagen::Picture> designs;
  ASSERT_TRUE(datagen::buildPictures(fonts, designs, error)) << error;
  ASSERT_EQ(designs.size(), pictureUses().size());
  int keyed = 0;
  for (std::size_t k = 0; k < designs.size(); ++k) {
    datagen::Picture& design = designs[k];
    const PictureUse& use = pictureUses()[k];
    SCOPED_TRACE(use.name);
    ASSERT_EQ(design.name, use.name);
    ASSERT_FALSE(datagen::encodePicture(design).empty());
    Surface surface;
    ASSERT_TRUE(load(surface, use));
    ASSERT_EQ(surface.width(), design.width);
    ASSERT_EQ(surface.height(), design.height);
    const std::uint32_t key = pixelAt(surface, 0, 0);
    int drawn = 0, mismatched = 0, collisions = 0, holes = 0;
    for (int y = 0; y < design.height; ++y) {
      for (int x = 0; x < design.width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * design.width + x;
        const std::uint32_t read = pixelAt(surface, x, y);
        mismatched += read != design.pixels[i] ? 1 : 0;
        if (!design.keyed) continue;
        if (design.drawn[i]) {
          ++drawn;
          collisions += read == key ? 1 : 0;
        } else {
          holes += read != key ? 1 : 0;
        }
      }
    }
    EXPECT_EQ(mismatched, 0) << "read back differs from the design";
    if (!design.keyed) continue;
    ++keyed;
    EXPECT_EQ(collisions, 0) << "drawn pixels equal to the key";
    EXPECT_EQ(holes, 0) << "undrawn pixels that are not the key";
    EXPECT_GT(drawn, 0);
  }
  // Everything but the map and the flare is keyed.
  EXPECT_EQ(keyed, 25);
}

TEST_F(GeneratedData, PicturesLookTheirPart) {
  std::map<std::string, Surface> s;
  for (const PictureUse& use : pictureUses()) ASSERT_TRUE(load(s[use.name], use)) << use.name;
  auto brightness = [](std::uint32_t p) { return ((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255); };
  // Flare: black corners add nothing, a bright middle.
  Surface& flare = s["flare"];
  const int side = flare.width();
  for (auto [x, y] : {std::pair{0, 0}, {side - 1, 0}, {0, side - 1}, {side - 1, side - 1}}) EXPECT_EQ(brightness(pixelAt(flare, x, y)), 0u);
  EXPECT_GT(brightness(pixelAt(flare, side / 2, side / 2)), 600u);
  // Map: bright on average (it loses up to 255 a channel to the distance shade) and
  // seamless: the step across the wrap is no larger than a step inside the map.
  Surface& map = s["newmap"];
  double sum = 0, inside = 0, across = 0, insideV = 0, acrossV = 0;
  auto diff = [&](int x0, int y0, int x1, int y1) {
    return std::abs(static_cast<double>(brightness(pixelAt(map, x0, y0))) - brightness(pixelAt(map, x1, y1)));
  };
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) sum += brightness(pixelAt(map, x, y)) / 3.0;
  for (int k = 0; k < 256; ++k) {
    across += diff(255, k, 0, k);
    acrossV += diff(k, 255, k, 0);
    for (int x = 0; x < 255; ++x) inside += diff(x, k, x + 1, k) / 255.0;
    for (int y = 0; y < 255; ++y) insideV += diff(k, y, k, y + 1) / 255.0;
  }
  EXPECT_GT(sum / (256.0 * 256.0), 100.0);
  EXPECT_LE(across, inside * 1.5);
  EXPECT_LE(acrossV, insideV * 1.5);
  // Frame: a clear middle, drawn edges.
  Surface& frame = s["tramnesk"];
  const std::uint32_t frameKey = pixelAt(frame, 0, 0);
  EXPECT_EQ(pixelAt(frame, 160, 100), frameKey);
  EXPECT_NE(pixelAt(frame, 160, 4), frameKey);
  EXPECT_NE(pixelAt(frame, 4, 100), frameKey);
  // Landscape: only its key pixel shows the cleared screen.
  Surface& fellum = s["fellum"];
  const std::uint32_t fellumKey = pixelAt(fellum, 0, 0);
  int transparent = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) transparent += pixelAt(fellum, x, y) == fellumKey ? 1 : 0;
  EXPECT_EQ(transparent, 1);
}

// The logo letters, each blitted at its scene's column: the word's drawn pixels leave
// as many columns free on the left of the screen as on the right, and no letter draws
// over another.
TEST_F(GeneratedData, TheLogoWordStandsCentred) {
  std::vector<int> owner(320 * 200, -1);
  int left = 320, right = -1, overlaps = 0;
  for (int k = 0; k < 7; ++k) {
    const PictureUse& use = pictureUses()[static_cast<std::size_t>(4 + k)];
    SCOPED_TRACE(use.name);
    Surface letter;
    ASSERT_TRUE(load(letter, use));
    const auto [px, py] = use.places.at(0);
    const std::uint32_t key = pixelAt(letter, 0, 0);
    for (int y = 0; y < letter.height(); ++y) {
      for (int x = 0; x < letter.width(); ++x) {
        if (pixelAt(letter, x, y) == key) continue;
        int& cell = owner[static_cast<std::size_t>(py + y) * 320 + static_cast<std::size_t>(px + x)];
        overlaps += cell >= 0 ? 1 : 0;
        cell = k;
        left = std::min(left, px + x);
        right = std::max(right, px + x);
      }
    }
  }
  ASSERT_LE(left, right);
  EXPECT_LE(std::abs(left - (319 - right)), 1) << "drawn from column " << left << " to " << right;
  EXPECT_EQ(overlaps, 0);
}

// The show is seen at 4:3, its pixels 1.2 times as tall as wide: the flare, which the
// swarm scales equally in both directions, is drawn 1.2 times as wide as tall, so
// that it is round on screen.
TEST_F(GeneratedData, TheFlareIsRoundOnScreen) {
  Surface flare;
  ASSERT_TRUE(load(flare, pictureUses()[1]));
  const int side = flare.width();
  // Spread of the light about the middle, across and down, weighted by brightness.
  double weight = 0, across = 0, down = 0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const std::uint32_t p = pixelAt(flare, x, y);
      const double b = ((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255);
      const double dx = x + 0.5 - side / 2.0, dy = y + 0.5 - side / 2.0;
      weight += b, across += b * dx * dx, down += b * dy * dy;
    }
  }
  ASSERT_GT(weight, 0);
  EXPECT_NEAR(std::sqrt(across / down), 1.2, 0.05);
}

// A PNG file read back as ARGB8888 words, top row first.
struct PngPicture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

bool readPng(const fs::path& file, PngPicture& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
  image.format = PNG_FORMAT_BGRA;  // bytes B, G, R, A: little-endian ARGB8888 words
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0u);
  const bool ok = png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// Averages the picture's premultiplied colour and alpha over `cells` x `cells` squares.
std::vector<double> coarse(const PngPicture& p, int cells) {
  std::vector<double> out(static_cast<std::size_t>(cells) * static_cast<std::size_t>(cells) * 4, 0.0);
  const int step = p.width / cells;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const std::uint32_t v = p.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)];
      const double alpha = (v >> 24) / 255.0;
      double* cell = &out[(static_cast<std::size_t>(y / step) * static_cast<std::size_t>(cells) + static_cast<std::size_t>(x / step)) * 4];
      for (int c = 0; c < 3; ++c) cell[c] += ((v >> (8 * c)) & 255u) * alpha / (step * step);
      cell[3] += alpha * 255.0 / (step * step);
    }
  }
  return out;
}

// The window icon and the desktop icons are one picture: transparent around a tile
// that is opaque in the middle, the window icon equal to the 64-pixel desktop one, and
// every size the same drawing at its own resolution, not a magnified smaller one.
TEST_F(GeneratedData, IconsShowOnePictureAtEverySize) {
  const std::vector<std::uint8_t> bytes = readBytes(path("icon.tga"));
  ASSERT_GE(bytes.size(), 18u);
  EXPECT_EQ(bytes[16], 32);
  EXPECT_EQ(bytes[17], 0x28) << "eight alpha bits, top row first marked by bit 5";
  Surface window;
  window.loadPicture(nullptr, path("icon.tga").c_str(), kFreeLayout);
  ASSERT_EQ(window.convert(Format::ARGB8888), 1);
  ASSERT_EQ(window.width(), 64);
  ASSERT_EQ(window.height(), 64);

  std::map<int, PngPicture> icons;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const std::string side = std::to_string(size);
    PngPicture& icon = icons[size];
    ASSERT_TRUE(readPng(*icons_ / "hicolor" / (side + "x" + side) / "apps" / "vantrelle.png", icon));
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    auto alpha = [&](int x, int y) { return icon.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)] >> 24; };
    for (auto [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}}) EXPECT_EQ(alpha(x, y), 0u);
    EXPECT_EQ(alpha(size / 2, size / 2), 255u);
    // Drawn at every size: seen coarsely, each is the 16-pixel icon's picture.
    const std::vector<double> mine = coarse(icon, 8), reference = coarse(icons[16], 8);
    double difference = 0;
    for (std::size_t k = 0; k < mine.size(); ++k) difference += std::abs(mine[k] - reference[k]) / static_cast<double>(mine.size());
    EXPECT_LT(difference, 8.0);
    // Not a magnified smaller size: it holds more colours than the size below it.
    if (size > 16) {
      const int below = size == 24 ? 16 : size == 48 ? 32 : size / 2;
      std::set<std::uint32_t> colours(icon.pixels.begin(), icon.pixels.end()), fewer(icons[below].pixels.begin(), icons[below].pixels.end());
      EXPECT_GT(colours.size(), fewer.size() * 5 / 4) << "sizes " << size << " and " << below;
    }
  }
  int differing = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      differing += pixelAt(window, x, y) != icons[64].pixels[static_cast<std::size_t>(y) * 64 + static_cast<std::size_t>(x)] ? 1 : 0;
  EXPECT_EQ(differing, 0) << "the window icon differs from the 64-pixel desktop icon";
}

// The script, section by section: (code, rows it holds) in play order.
std::vector<std::pair<int, int>> expectedScript() {
  std::vector<std::pair<int, int>> script;
  for (int code = 1; code <= 7; ++code) script.push_back({code, 8});
  script.back().second = 16;
  script.push_back({8, 32});
  for (int code : {15, 16, 17, 18, 19}) script.push_back({code, 64});
  for (int code : {20, 21, 22, 23}) script.push_back({code, 16});
  script.push_back({24, 32});
  script.push_back({25, 64});
  script.push_back({9, 16});
  for (auto [code, bars] : {std::pair{32, 4}, {33, 4}, {34, 2}, {35, 4}, {36, 2}, {37, 2}}) script.push_back({code, bars * 16});
  for (auto [code, bars] : {std::pair{38, 4}, {39, 2}, {40, 2}, {41, 2}, {48, 4}}) script.push_back({code, bars * 16});
  for (auto [code, bars] : {std::pair{49, 2}, {50, 2}, {51, 2}, {52, 2}, {53, 2}, {54, 2}, {55, 4}}) script.push_back({code, bars * 16});
  script.push_back({56, 16});
  script.push_back({64, 8 * 16 - 1});
  script.push_back({65, 1});
  return script;
}

struct SyncCommand {
  int code;
  long row;  // rows since the start of the song
  int channel;
};

class GeneratedModule : public GeneratedData {
 protected:
  void SetUp() override {
    GeneratedData::SetUp();
    std::ifstream in(path(show::kModuleFile), std::ios::binary);
    ASSERT_NO_THROW(module_ = std::make_unique<openmpt::module>(in));
  }
  std::vector<SyncCommand> syncInPlayOrder(long* totalRows = nullptr) {
    std::vector<SyncCommand> commands;
    long row = 0;
    for (std::int32_t order = 0; order < module_->get_num_orders(); ++order) {
      const std::int32_t pattern = module_->get_order_pattern(order);
      for (std::int32_t r = 0; r < module_->get_pattern_num_rows(pattern); ++r, ++row) {
        for (std::int32_t c = 0; c < module_->get_num_channels(); ++c) {
          if (module_->format_pattern_row_channel_command(pattern, r, c, openmpt::module::command_effect) != "W") continue;
          commands.push_back({module_->get_pattern_row_channel_command(pattern, r, c, openmpt::module::command_parameter), row, c});
        }
      }
    }
    if (totalRows) *totalRows = row;
    return commands;
  }
  std::unique_ptr<openmpt::module> module_;
};

TEST_F(GeneratedModule, SyncCommandsInPlayOrderAreTheScript) {
  long totalRows = 0;
  const std::vector<SyncCommand> commands = syncInPlayOrder(&totalRows);
  const auto script = expectedScript();
  ASSERT_EQ(commands.size(), script.size());
  // Two bars of intro before the first command.
  long row = 32;
  for (std::size_t k = 0; k < script.size(); ++k) {
    SCOPED_TRACE("command " + std::to_string(k));
    EXPECT_EQ(commands[k].code, script[k].first);
    EXPECT_EQ(commands[k].row, row);
    row += script[k].second;
  }
  // Code 65 on the song's very last row.
  EXPECT_EQ(commands.back().row, totalRows - 1);
  EXPECT_EQ(row, totalRows);
}

TEST_F(GeneratedModule, SyncChannelCarriesNothingElse) {
  const std::vector<SyncCommand> commands = syncInPlayOrder();
  ASSERT_FALSE(commands.empty());
  const int channel = commands.front().channel;
  for (const SyncCommand& c : commands) EXPECT_EQ(c.channel, channel);
  for (std::int32_t p = 0; p < module_->get_num_patterns(); ++p) {
    for (std::int32_t r = 0; r < module_->get_pattern_num_rows(p); ++r) {
      EXPECT_EQ(module_->get_pattern_row_channel_command(p, r, channel, openmpt::module::command_note), 0);
      EXPECT_EQ(module_->get_pattern_row_channel_command(p, r, channel, openmpt::module::command_instrument), 0);
      const std::string effect = module_->format_pattern_row_channel_command(p, r, channel, openmpt::module::command_effect);
      EXPECT_TRUE(effect == "W" || effect == "." || effect.empty() || effect == " ") << "'" << effect << "'";
    }
  }
}

TEST_F(GeneratedModule, RendersBelowFullScaleWithNoSilentScene) {
  EXPECT_EQ(module_->get_current_speed(), 6);
  EXPECT_EQ(module_->get_current_tempo(), 125);
  EXPECT_GE(module_->get_num_instruments(), 7);
  // Rows at which each scene (and the intro) begins.
  const std::vector<SyncCommand> commands = syncInPlayOrder();
  std::vector<long> starts{0};
  for (const SyncCommand& c : commands) starts.push_back(c.row);
  std::vector<double> energy(starts.size(), 0.0);
  std::vector<long> frames(starts.size(), 0);
  constexpr int kRate = 22050;
  std::vector<float> left(256), right(256);
  double peak = 0;
  std::vector<long> orderRowBase;
  long base = 0;
  for (std::int32_t o = 0; o < module_->get_num_orders(); ++o) {
    orderRowBase.push_back(base);
    base += module_->get_pattern_num_rows(module_->get_order_pattern(o));
  }
  while (true) {
    const std::int32_t order = module_->get_current_order();
    if (order < 0 || order >= static_cast<std::int32_t>(orderRowBase.size())) break;
    const long row = orderRowBase[static_cast<std::size_t>(order)] + module_->get_current_row();
    const std::size_t scene = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), row) - starts.begin() - 1);
    const std::size_t count = module_->read(kRate, left.size(), left.data(), right.data());
    if (count == 0) break;
    for (std::size_t i = 0; i < count; ++i) {
      peak = std::max({peak, static_cast<double>(std::fabs(left[i])), static_cast<double>(std::fabs(right[i]))});
      energy[scene] += left[i] * left[i] + right[i] * right[i];
    }
    frames[scene] += static_cast<long>(count);
  }
  EXPECT_LT(peak, 0.95);
  EXPECT_GT(peak, 0.2);
  // The last scene (65) lasts a single row; every other one must be heard.
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    ASSERT_GT(frames[k], 0) << "scene " << k;
    const double rms = std::sqrt(energy[k] / (2.0 * static_cast<double>(frames[k])));
    EXPECT_GT(rms, 0.01) << "scene starting at row " << starts[k];
  }
}

// Every file below `root`, by its path relative to it.
std::map<std::string, std::vector<std::uint8_t>> filesBelow(const fs::path& root) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = readBytes(entry.path());
  return files;
}

TEST(Generator, WritesTheSameBytesOnEveryRun) {
  const fs::path first = freshDirectory("first"), second = freshDirectory("second");
  auto run = [](const fs::path& root) { return runGenerator((root / "data").string() + " --icons " + (root / "icons").string()); };
  fs::create_directories(first);
  fs::create_directories(second);
  ASSERT_EQ(run(first), 0);
  ASSERT_EQ(run(second), 0);
  const auto written = filesBelow(first);
  EXPECT_EQ(written.size(), 29u + 7u);
  EXPECT_TRUE(written.count("icons/hicolor/256x256/apps/vantrelle.png"));
  EXPECT_TRUE(written == filesBelow(second)) << "two runs wrote different bytes";
  // A second run over an existing set replaces it with the same bytes.
  ASSERT_EQ(run(first), 0);
  EXPECT_TRUE(filesBelow(first) == written);
  fs::remove_all(first);
  fs::remove_all(second);
}

TEST(Generator, RefusesUnusableArgumentsWithAMessage) {
  std::string errors;
  for (const char* arguments : {"", "--icons", "somewhere --icons", "somewhere --colours x", "one two"}) {
    EXPECT_EQ(runGenerator(arguments, &errors), 2) << arguments;
    EXPECT_NE(errors.find("usage"), std::string::npos) << arguments;
  }
  const fs::path file = freshDirectory("plainfile");
  { std::ofstream(file) << "x"; }
  EXPECT_EQ(runGenerator(file.string(), &errors), 1);
  EXPECT_NE(errors.find("not a directory"), std::string::npos) << errors;
  fs::remove(file);
  const fs::path unreachable = freshDirectory("missing") / "deeper" / "data";
  EXPECT_EQ(runGenerator(unreachable.string(), &errors), 1);
  EXPECT_NE(errors.find("cannot create"), std::string::npos) << errors;
}

}  // namespace
