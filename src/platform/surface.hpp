// Off-screen pixel surfaces of the display kit: blank surfaces, pictures read from
// TGA files, in-place format conversion and presentation through a Console.
//
// Every surface the presentation draws on or reads from is in Format::ARGB8888: one
// 32-bit word per pixel, blue in bits 0-7, green 8-15, red 16-23, alpha 24-31.
// Rows are `pitch()` bytes apart; the pitch is negative for a surface stored
// bottom-up, and `lock()` always returns the first pixel of the top row, so all
// pixel code steps rows by adding the signed pitch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class Console;

// Pixel formats. ARGB8888 is the kit's format code 1000; the others are the formats
// a picture file can arrive in before it is converted.
enum class Format : int {
  Invalid = 0,
  ARGB8888 = 1000,
  RGB888 = 1001,    // 3 bytes a pixel: blue, green, red
  ARGB1555 = 1002,  // 16 bits: 5 bits each of red, green, blue, 1 attribute bit
  Indexed8 = 1003,  // 1 byte a pixel into a colour map of ARGB8888 entries
};

// Bytes that one pixel of a format occupies (0 for Invalid).
int bytesPerPixel(Format format);

// Layout arguments of the kit: kind, orientation, row gap, layout. -1 means the kit's
// choice.
struct SurfaceLayout {
  int kind;         // 30: an off-screen surface in main memory
  int orientation;  // 20: rows stored top-down, 21: bottom-up
  int gap;          // bytes after each row's pixels
  int layout;       // 10: linear
};

// Surfaces made "on the console": top-down, no gap, pitch exactly 4 x width.
inline constexpr SurfaceLayout kConsoleLayout{30, 20, 0, 10};
// Surfaces made "free": the kit chooses; pictures keep the row order of their file.
inline constexpr SurfaceLayout kFreeLayout{30, -1, -1, -1};

class Surface {
 public:
  Surface() = default;
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // A blank surface of the given size and format, filled with zero bytes. The console
  // (may be null) is the one that `update` presents on. False if the size or format
  // is unusable or the layout cannot be honoured; the surface then stays invalid.
  bool createBlank(Console* console, int width, int height, Format format, SurfaceLayout layout);

  // Reads an uncompressed TGA file into a surface of the picture's size and own
  // format. A failed read leaves the surface invalid and reports nothing; problem()
  // then says why.
  void loadPicture(Console* console, const char* path, SurfaceLayout layout);

  // Converts the surface in place. 0 if the surface is invalid or the conversion
  // fails, else 1.
  int convert(Format format);

  // Why the last picture read or conversion failed, in a few words for a message
  // ("missing", "unreadable: Permission denied", "cut short: ..."); empty when
  // nothing failed since the surface was made or destroyed.
  const std::string& problem() const { return problem_; }

  // Frees the pixels; the surface is invalid afterwards. Called by destruction.
  void destroy();

  bool valid() const { return format_ != Format::Invalid; }
  Format format() const { return format_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int pitch() const { return pitch_; }

  // First pixel of the top row, or null for an invalid surface. May be taken any
  // number of times; it stays valid until the surface is destroyed or converted.
  void* lock();
  const void* lock() const;

  // Converts the whole surface to the display of its console and shows it. Does
  // nothing for a surface made without a console. Defined by each platform back-end
  // (beside its Console), not by the shared surface code.
  void update();

  // For pictures in Format::Indexed8: the colour map, as ARGB8888 words.
  const std::uint32_t* palette() const { return palette_.get(); }
  int paletteSize() const { return paletteSize_; }

  // Takes over prepared pixel storage: `storage` holds `storageBytes` bytes, the top
  // row starts at byte `topRowOffset` and rows are `pitch` bytes apart. Used by the
  // picture reader and by conversion.
  void adopt(std::unique_ptr<std::uint32_t[]> storage, std::size_t storageBytes, int width, int height,
             int pitch, std::ptrdiff_t topRowOffset, Format format);
  void adoptPalette(std::unique_ptr<std::uint32_t[]> palette, int entries);

 private:
  Console* console_ = nullptr;
  std::unique_ptr<std::uint32_t[]> storage_;
  std::size_t storageBytes_ = 0;
  std::ptrdiff_t topRowOffset_ = 0;
  int width_ = 0;
  int height_ = 0;
  int pitch_ = 0;
  Format format_ = Format::Invalid;
  std::unique_ptr<std::uint32_t[]> palette_;
  int paletteSize_ = 0;
  std::string problem_;
};
