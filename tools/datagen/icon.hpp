// The program's icon: the show's ringed planet in its dusk sky on a rounded tile,
// rendered afresh at every size, for square pixels (it is seen on the desktop, not in
// the show's 4:3 frame).
#pragma once

#include <cstdint>
#include <vector>

namespace datagen {

inline constexpr int kWindowIconSize = 64;
inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// size x size ARGB8888 pixels, top row first, alpha in the top byte and the colour not
// premultiplied; transparent around the tile.
std::vector<std::uint32_t> renderIcon(int size);

}  // namespace datagen
