// rand and srand of the WebAssembly build, in place of its C library's own: the GNU
// generator, the one the native builds get from glibc (see platform/c_random.hpp).
#include <cstdlib>

#include "platform/c_random.hpp"

namespace {
GnuRandom& generator() {
  static GnuRandom instance;
  return instance;
}
}  // namespace

extern "C" int rand(void) { return generator().next(); }

extern "C" void srand(unsigned seed) { generator().reseed(seed); }
