// The presentation's music module: its score and, on a channel of its own, the W
// commands whose values choose the scenes.
#pragma once

#include "xmwriter/xm_writer.hpp"

namespace datagen {

// Composes the whole module: instruments, one pattern per bar, the order list.
xm::Module composeModule();

}  // namespace datagen
