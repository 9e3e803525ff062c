// The softening half of the feedback pass: every inner pixel becomes the average of
// its four direct neighbours, all three colour channels in one 32-bit addition.
#pragma once

#include <cstdint>

// For every pixel not on the border, destination = the sum of the four neighbours in
// source (left, right, above, below), each masked with 0x00FCFCFC, shifted right by 2:
// per channel the sum of the neighbours' values divided by 4 and rounded down, top byte
// 0. The pixel itself does not take part. The destination's border rows and columns
// are not written; the source is only read. Both pointers are the first pixel of the top
// row; each surface steps its rows by its own signed pitch in bytes, so the two may be
// laid out differently. Sizes below 3 write nothing.
void blurNeighbours(std::uint32_t* destination, const std::uint32_t* source, std::int32_t destinationPitch,
                    std::int32_t sourcePitch, int width, int height);
