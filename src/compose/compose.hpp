// Compositing primitives the scenes are built from: a colour-keyed blit of a picture
// at a position, a colour-keyed copy of a whole surface onto one of the same width and
// pitch, a byte-fill clear, and the additive saturation table of the flares.
#pragma once

#include <cstdint>

class Surface;

// The key of a keyed call is the source pixel in column 0 of the first source row the
// call reads; source pixels equal to it in all 32 bits leave the target alone.
void blitKeyed(Surface& source, Surface& target, std::int32_t x, std::int32_t y);
void copyKeyed(Surface& source, Surface& target);
// Sets every byte of the first width x 4 bytes of every row to the value's low byte.
void clearSurface(Surface& surface, int value);

// 65 536 bytes, entry a * 256 + b holding min(a + b, 255).
inline constexpr int kSaturationTableSize = 65536;
// A newly allocated, filled table (null if the memory cannot be had); release it with
// freeSaturationTable.
std::uint8_t* createSaturationTable();
void freeSaturationTable(std::uint8_t* table);
