// Console members for tests that never present a surface: the surfaces they make have
// no console, so none of these is ever called, but the surface code refers to them.
#include "platform/console.hpp"

Console::~Console() { close(); }
bool Console::open(int, int, int, int, int, int) { return false; }
void Console::title(const char*) {}
int Console::key() { return 0; }
void Console::close() {}
void Console::present(const Surface&) {}
