// libFuzzer target of the TGA picture reader: any bytes must either give a picture that
// converts to ARGB8888 and can be read end to end by its pitch, or an invalid surface.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/picture_tga.hpp"
#include "platform/surface.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const SurfaceLayout& layout : {kFreeLayout, kConsoleLayout}) {
    Surface picture;
    const bool read = decodeTgaPicture(data, size, layout, picture);
    if (read != picture.valid()) __builtin_trap();
    if (!read) {
      if (picture.convert(Format::ARGB8888) != 0) __builtin_trap();
      continue;
    }
    if (picture.convert(Format::ARGB8888) != 1) __builtin_trap();
    // Touch every pixel the way pixel code does, so a wrong pitch or size is caught.
    const auto* top = static_cast<const std::uint8_t*>(picture.lock());
    std::uint32_t sum = 0;
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, top + static_cast<std::ptrdiff_t>(y) * picture.pitch() + 4 * x, sizeof pixel);
        sum += pixel;
      }
    }
    volatile std::uint32_t sink = sum;
    (void)sink;
  }
  return 0;
}
