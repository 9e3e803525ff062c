// Process running and output readers of the end-to-end tests.
#include "tests/tools/capture/capture_run.hpp"

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace e2e {

// A path that cannot be opened gives an empty string, the same as an empty file; readWav then
// rejects it by its size check.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

RunResult run(const std::string& directory, const std::string& environment, const std::string& command) {
  const std::string out = directory + "/.stdout";
  const std::string err = directory + "/.stderr";
  // The shell changes directory before it opens the redirections, so the directory must be
  // absolute for readFile to find the same two files. It must also hold no single quote. The
  // command itself stays unquoted and the shell splits it into words.
  const std::string line = "cd '" + directory + "' && env " + environment + " " + command + " > '" + out +
                           "' 2> '" + err + "' < /dev/null";
  const int status = std::system(line.c_str());
  RunResult result;
  // system() returns a wait status, not an exit code, so it has to be decoded; when no shell could
  // be started, exitCode keeps its -1.
  if (status != -1 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.output = readFile(out);
  result.errors = readFile(err);
  std::error_code ignored;
  fs::remove(out, ignored);
  fs::remove(err, ignored);
  return result;
}

std::vector<std::vector<std::string>> readCsv(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    // "a,,b" gives three fields with an empty middle one, but "a,b," gives only two, and an empty
    // line gives a row without fields.
    for (std::string field; std::getline(stream, field, ',');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

Image readPng(const std::string& path) {
  Image image;
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return image;
  // The format must be set before the buffer is sized, since PNG_IMAGE_SIZE depends on it: a
  // 320x200 image needs 192000 bytes at three per pixel.
  png.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr) == 0) {
    png_image_free(&png);
    return image;
  }
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    // Bytes 12 34 56 in hex become 0x00123456; the top byte stays 0, so comparisons with ARGB
    // values must mask out alpha.
    image.pixels[i] = (static_cast<std::uint32_t>(rgb[3 * i]) << 16) | (static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8) |
                      rgb[3 * i + 2];
  }
  return image;
}

Wav readWav(const std::string& path) {
  Wav wav;
  const std::string bytes = readFile(path);
  // These fixed offsets accept only a 16-byte fmt chunk directly followed by the data chunk; the
  // samples then start at byte 44.
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0 ||
      bytes.compare(36, 4, "data") != 0) {
    return wav;
  }
  // Little-endian read. The cast to uint8_t stops a char above 0x7F from being sign-extended:
  // bytes 44 AC in hex give 0xAC44, which is 44100.
  auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<std::uint8_t>(bytes[at])) |
           (static_cast<unsigned>(static_cast<std::uint8_t>(bytes[at + 1])) << 8);
  };
  auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
  const std::size_t dataBytes = u32(40);
  // Both size fields must agree with the real file length, so a truncated file returns the default
  // Wav with sampleRate 0.
  if (44 + dataBytes != bytes.size() || u32(4) != 36 + dataBytes) return wav;
  wav.channels = static_cast<int>(u16(22));
  wav.sampleRate = static_cast<int>(u32(24));
  wav.bits = static_cast<int>(u16(34));
  wav.samples.resize(dataBytes / 2);
  // An empty vector's data() may be null, which memcpy may not be given even for 0 bytes.
  if (!wav.samples.empty()) std::memcpy(wav.samples.data(), bytes.data() + 44, wav.samples.size() * 2);
  return wav;
}

std::string scratchDirectory(const std::string& tag) {
  // The process id keeps test processes running side by side apart; leftovers under a reused id
  // are cleared before the directory is made.
  const fs::path directory = fs::temp_directory_path() / ("vantrelle-e2e-" + tag + "-" + std::to_string(getpid()));
  fs::remove_all(directory);
  fs::create_directories(directory);
  return directory.string();
}

}  // namespace e2e
