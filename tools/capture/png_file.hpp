// The capture tool's names for the shared PNG writer (tools/png): frames and the
// contact sheet as 8-bit RGB, and whole-file writing.
#pragma once

#include "tools/png/png_file.hpp"

namespace capture {

using pngfile::encodePng;
using pngfile::writeFile;

}  // namespace capture
