// vantrelle-framesums: runs the presentation on the offline back-end at 70 frames a
// second, as the capture tool does, and lists every frame the capture would record
// with its scene code and a CRC-32 of its pixels, so that a build of the show for
// another machine (WebAssembly under Node) can be checked frame by frame against the
// capture. Frames named with --keep are also written whole.
//
// Usage: vantrelle-framesums OUTPUT_DIR [--keep N,N,...]
// Writes OUTPUT_DIR/frames.csv ("frame,code,crc32", the CRC over each pixel's red,
// green and blue bytes, rows top first) and OUTPUT_DIR/frame-NNNNNN.rgb for each kept
// frame (320 x 200 x 3 bytes). Run from the directory that holds data/.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "driver/presentation.hpp"
#include "platform/offline/offline.hpp"

namespace {

constexpr int kWidth = offline::kDisplayWidth;
constexpr int kHeight = offline::kDisplayHeight;
constexpr std::size_t kPixels = static_cast<std::size_t>(kWidth) * kHeight;

struct Crc32 {
  std::uint32_t table[256];
  Crc32() {
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
  }
  std::uint32_t of(const std::uint8_t* bytes, std::size_t count) const {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < count; ++i) c = table[(c ^ bytes[i]) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
  }
};

struct Run {
  std::string directory;
  std::set<std::uint64_t> keep;
  Crc32 crc;
  std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(3 * kPixels);
  std::FILE* list = nullptr;
  std::string error;

  // A pass that presented nothing repeats the last frame; it counts only once the next
  // pass comes, since the pass that ends the show (code 65) draws nothing and is not
  // part of the capture.
  bool holding = false;
  std::uint64_t heldIndex = 0;
  std::uint32_t heldCode = 0;
  std::uint32_t heldCrc = 0;
  std::vector<std::uint8_t> heldRgb;

  void fail(const std::string& line) {
    if (error.empty()) error = line;
    offline::requestStop();
  }

  void write(std::uint64_t index, std::uint32_t code, std::uint32_t sum, const std::vector<std::uint8_t>& pixels) {
    if (std::fprintf(list, "%llu,%u,%08x\n", static_cast<unsigned long long>(index), code, sum) < 0) {
      fail("cannot write frames.csv: " + std::string(std::strerror(errno)));
    }
    if (keep.count(index) == 0) return;
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06llu.rgb", static_cast<unsigned long long>(index));
    const std::string path = directory + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(pixels.data(), 1, pixels.size(), file) == pixels.size();
    if (file == nullptr || std::fclose(file) != 0 || !written) fail("cannot write " + path);
  }

  void take(const offline::Frame& frame) {
    if (holding) {
      write(heldIndex, heldCode, heldCrc, heldRgb);
      holding = false;
    }
    for (std::size_t i = 0; i < kPixels; ++i) {
      const std::uint32_t pixel = frame.pixels[i];
      rgb[3 * i] = static_cast<std::uint8_t>(pixel >> 16);
      rgb[3 * i + 1] = static_cast<std::uint8_t>(pixel >> 8);
      rgb[3 * i + 2] = static_cast<std::uint8_t>(pixel);
    }
    const std::uint32_t sum = crc.of(rgb.data(), rgb.size());
    if (frame.repeated) {
      holding = true;
      heldIndex = frame.index;
      heldCode = frame.syncValue;
      heldCrc = sum;
      heldRgb = rgb;
    } else {
      write(frame.index, frame.syncValue, sum, rgb);
    }
    // A module that comes back to its start without the end code would run for ever.
    if (offline::songPlayedThrough()) fail("the song played through without ending the show");
  }
};

Run run;

void frameSink(void*, const offline::Frame& frame) { run.take(frame); }

bool parseKeep(const char* text, std::set<std::uint64_t>& out) {
  const char* at = text;
  while (*at != '\0') {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(at, &end, 10);
    if (end == at || errno != 0 || (*end != ',' && *end != '\0')) return false;
    out.insert(value);
    at = *end == ',' ? end + 1 : end;
  }
  return !out.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--keep") == 0)) {
    std::fputs("usage: vantrelle-framesums OUTPUT_DIR [--keep N,N,...]\n", stderr);
    return 2;
  }
  run.directory = argv[1];
  if (argc == 4 && !parseKeep(argv[3], run.keep)) {
    std::fprintf(stderr, "vantrelle-framesums: not a list of frame numbers: %s\n", argv[3]);
    return 2;
  }
  const std::string listPath = run.directory + "/frames.csv";
  run.list = std::fopen(listPath.c_str(), "w");
  if (run.list == nullptr) {
    std::fprintf(stderr, "vantrelle-framesums: cannot write %s: %s\n", listPath.c_str(), std::strerror(errno));
    return 1;
  }
  std::fputs("frame,code,crc32\n", run.list);

  offline::Settings settings;
  settings.framesPerSecond = 70;
  settings.frameSink = frameSink;
  offline::configure(settings);
  const int result = runPresentation();

  if (std::fclose(run.list) != 0 && run.error.empty()) run.error = "cannot write " + listPath;
  if (result != 0) {
    std::fputs("vantrelle-framesums: the presentation could not start\n", stderr);
    return 1;
  }
  if (!run.error.empty()) {
    std::fprintf(stderr, "vantrelle-framesums: %s\n", run.error.c_str());
    return 1;
  }
  return 0;
}
