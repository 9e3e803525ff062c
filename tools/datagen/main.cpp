// vantrelle-datagen: writes the presentation's data set (27 TGA pictures, the music
// module and the window icon) into a directory, under the names the show manifest
// gives them, and on request the desktop icons as PNG files in a hicolor icon tree.
// The same bytes on every run.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/show_manifest.hpp"
#include "tga/tga_writer.hpp"
#include "tools/datagen/encode.hpp"
#include "tools/datagen/icon.hpp"
#include "tools/datagen/pictures.hpp"
#include "tools/datagen/song.hpp"
#include "tools/datagen/text.hpp"
#include "tools/png/png_file.hpp"
#include "xmwriter/xm_writer.hpp"

namespace {

constexpr const char* kFontDirectory = "/usr/share/fonts/truetype/dejavu";

// Writes to a temporary name beside the target and renames it into place, so a file
// under its final name is always complete.
bool writeWhole(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  const std::string partial = path + ".partial";
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (!file) {
    error = "cannot create " + partial + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::remove(partial.c_str());
    error = "cannot write " + partial;
    return false;
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    error = "cannot rename " + partial + " to " + path + ": " + std::strerror(errno);
    std::remove(partial.c_str());
    return false;
  }
  return true;
}

// The pictures are the ones the show manifest lists, in its order: a picture missing,
// extra, renamed or out of place would break the show, so it stops the generator (and
// with it the build) instead.
bool matchesManifest(const std::vector<datagen::Picture>& pictures, std::string& error) {
  if (pictures.size() != static_cast<std::size_t>(kPictureCount)) {
    error = "made " + std::to_string(pictures.size()) + " pictures, the show manifest lists " +
            std::to_string(kPictureCount);
    return false;
  }
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const std::string file = pictures[i].name + ".tga";
    if (file != show::kPictures[i].file) {
      error = "picture " + std::to_string(i + 1) + " is " + file + ", the show manifest lists " +
              show::kPictures[i].file;
      return false;
    }
  }
  return true;
}

// Makes the directory if it is missing; an existing non-directory is an error.
bool makeDirectory(const std::string& directory, std::string& error) {
  struct stat info {};
  if (stat(directory.c_str(), &info) != 0) {
    if (mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) {
      error = "cannot create directory " + directory + ": " + std::strerror(errno);
      return false;
    }
  } else if (!S_ISDIR(info.st_mode)) {
    error = directory + " is not a directory";
    return false;
  }
  return true;
}

// Makes the directory and every missing one above it.
bool makeDirectories(const std::string& directory, std::string& error) {
  for (std::size_t slash = directory.find('/', 1); slash != std::string::npos; slash = directory.find('/', slash + 1))
    if (!makeDirectory(directory.substr(0, slash), error)) return false;
  return makeDirectory(directory, error);
}

// The desktop icons: DIR/hicolor/NxN/apps/vantrelle.png at every size.
bool writeIcons(const std::string& directory, std::string& error) {
  for (int size : datagen::kIconSizes) {
    const std::string side = std::to_string(size);
    const std::string apps = directory + "/hicolor/" + side + "x" + side + "/apps";
    if (!makeDirectories(apps, error)) return false;
    const std::vector<std::uint32_t> pixels = datagen::renderIcon(size);
    std::vector<std::uint8_t> bytes;
    if (!pngfile::encodePngWithAlpha(pixels.data(), size, size, bytes)) {
      error = "cannot encode the " + side + " pixel icon";
      return false;
    }
    if (!writeWhole(apps + "/vantrelle.png", bytes, error)) return false;
  }
  return true;
}

bool generate(const std::string& directory, const std::string& iconDirectory, std::string& error) {
  if (!makeDirectory(directory, error)) return false;

  datagen::FontSet fonts;
  if (!fonts.open(kFontDirectory, error)) return false;
  std::vector<datagen::Picture> pictures;
  if (!datagen::buildPictures(fonts, pictures, error) || !matchesManifest(pictures, error)) return false;
  for (datagen::Picture& picture : pictures) {
    const std::vector<std::uint8_t> bytes = datagen::encodePicture(picture);
    if (bytes.empty()) {
      error = "cannot encode picture " + picture.name;
      return false;
    }
    if (!writeWhole(directory + "/" + picture.name + ".tga", bytes, error)) return false;
  }

  // The window icon, top-down with its alpha, marked as every reader understands.
  tga::WriteOptions iconOptions;
  iconOptions.topDownMark = tga::TopDownMark::Bit5Only;
  const std::vector<std::uint8_t> icon =
      tga::encodeTrueColour(datagen::renderIcon(datagen::kWindowIconSize), datagen::kWindowIconSize, datagen::kWindowIconSize, 32, iconOptions);
  if (icon.empty() || !writeWhole(directory + "/icon.tga", icon, error)) {
    if (error.empty()) error = "cannot encode the window icon";
    return false;
  }
  if (!iconDirectory.empty() && !writeIcons(iconDirectory, error)) return false;

  const xm::Module module = datagen::composeModule();
  std::vector<std::uint8_t> bytes;
  std::string why;
  if (!xm::encode(module, bytes, &why)) {
    error = "cannot encode the module: " + why;
    return false;
  }
  return writeWhole(directory + "/" + show::kModuleFile, bytes, error);
}

}  // namespace

int main(int argc, char** argv) {
  std::string directory, iconDirectory;
  bool usable = true;
  for (int i = 1; i < argc && usable; ++i) {
    const std::string argument = argv[i];
    if (argument == "--icons" && i + 1 < argc && iconDirectory.empty() && argv[i + 1][0] != '\0') {
      iconDirectory = argv[++i];
    } else if (directory.empty() && !argument.empty() && argument[0] != '-') {
      directory = argument;
    } else {
      usable = false;
    }
  }
  if (!usable || directory.empty()) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR [--icons ICON_DIR]\n", argc > 0 ? argv[0] : "vantrelle-datagen");
    return 2;
  }
  std::string error;
  if (!generate(directory, iconDirectory, error)) {
    std::fprintf(stderr, "vantrelle-datagen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
