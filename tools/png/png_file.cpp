// PNG encoding through libpng into memory, and file writing.
#include "tools/png/png_file.hpp"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace pngfile {
namespace {

// Turns a buffer of packed 32-bit pixels into an 8-bit RGB or RGBA PNG, row by row, with libpng
// handing its output to a callback that appends to the caller's vector. Both public encoders share
// one routine and differ only in whether the top byte is kept as a channel. Writing to disk is a
// separate step through writeFile. An encoder that returns false may leave part of a stream in the
// vector.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

// The frames are mostly flat colour and smooth gradients: the Sub and Up filters with
// a fast deflate level give small files at a fraction of the default level's time.
constexpr int kDeflateLevel = 3;

// Encodes with one channel layout; `alpha` adds the top byte as a fourth channel.
bool encode(const std::uint32_t* pixels, int width, int height, bool alpha, std::vector<std::uint8_t>& out) {
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  const int channels = alpha ? 4 : 3;
  std::vector<png_byte> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(channels));
  // An error inside libpng jumps back to this point, and setjmp then returns nonzero. The row
  // buffer is built before it, so the early return still frees that buffer in the normal way.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, appendBytes, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, kDeflateLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* in = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    png_byte* at = row.data();
    // Shifts pick the channels, so the byte order of the machine does not matter: 0x80FF4000 gives
    // FF 40 00, then 80 when alpha is kept.
    for (int x = 0; x < width; ++x) {
      *at++ = static_cast<png_byte>(in[x] >> 16);
      *at++ = static_cast<png_byte>(in[x] >> 8);
      *at++ = static_cast<png_byte>(in[x]);
      if (alpha) *at++ = static_cast<png_byte>(in[x] >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool encodePng(const std::uint32_t* pixels, int width, int height, std::vector<std::uint8_t>& out) {
  return encode(pixels, width, height, false, out);
}

bool encodePngWithAlpha(const std::uint32_t* pixels, int width, int height, std::vector<std::uint8_t>& out) {
  return encode(pixels, width, height, true, out);
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose may change errno, so the cause of a short write is saved first. If only the close
  // fails, the message takes errno as fclose left it.
  const int writeErrno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    error = "cannot write " + path + ": " + std::strerror(written ? errno : writeErrno);
    return false;
  }
  return true;
}

}  // namespace pngfile
