// PNG encoding of 0x00RRGGBB pixel buffers (8-bit RGB, no time stamp, so the same
// pixels always give the same bytes) and whole-file writing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

// Encodes width x height pixels, rows top first and `width` words apart. False only
// when the encoder fails (out of memory).
bool encodePng(const std::uint32_t* pixels, int width, int height, std::vector<std::uint8_t>& out);

// Writes the bytes to path; on failure sets error to a line naming the file and the cause.
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace capture
