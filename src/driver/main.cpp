// The vantrelle program: the presentation on the live platform (window, audio device).
#include "driver/presentation.hpp"

int main() { return runPresentation(); }
