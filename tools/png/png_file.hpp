// PNG encoding of pixel buffers (8 bits a channel, no time stamp, so the same pixels
// always give the same bytes) and whole-file writing, for the capture tool's frames and
// contact sheet and the data generator's icons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pngfile {

// Encodes width x height 0x00RRGGBB pixels as RGB, rows top first and `width` words
// apart. False only when the encoder fails (out of memory).
bool encodePng(const std::uint32_t* pixels, int width, int height, std::vector<std::uint8_t>& out);

// Encodes width x height ARGB8888 pixels (alpha in the top byte, colour not
// premultiplied) as RGBA, rows top first and `width` words apart.
bool encodePngWithAlpha(const std::uint32_t* pixels, int width, int height, std::vector<std::uint8_t>& out);

// Writes the bytes to path; on failure sets error to a line naming the file and the cause.
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace pngfile
