// TGA picture reading and format conversion of surfaces (not yet written: every read
// fails and conversion refuses).
#include "platform/surface.hpp"

void Surface::loadPicture(Console* console, const char*, SurfaceLayout) {
  destroy();
  console_ = console;
}

int Surface::convert(Format format) { return valid() && format == format_ ? 1 : 0; }
