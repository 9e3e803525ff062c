// Decoding of uncompressed TGA pictures held in memory into surfaces. The file reader
// (Surface::loadPicture) and the fuzz target both go through decodeTgaPicture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/surface.hpp"

// Size of the fixed TGA header that opens every file.
inline constexpr std::size_t kTgaHeaderBytes = 18;

// Decodes a whole TGA file from `bytes` into `surface`, in the picture's own format
// (Indexed8 with its colour map, ARGB1555, RGB888 or ARGB8888), laid out as `layout`
// asks. The surface is destroyed first and stays invalid when the bytes are not a
// picture this reader takes; the surface's console is left as it was. Reads no byte
// outside bytes[0, size). When `problem` is given, a refusal puts its reason there.
bool decodeTgaPicture(const std::uint8_t* bytes, std::size_t size, SurfaceLayout layout, Surface& surface,
                      std::string* problem = nullptr);
