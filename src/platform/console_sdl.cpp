// Live console on SDL2 (not yet written: it never opens).
#include "platform/console.hpp"

Console::~Console() { close(); }
bool Console::open(int, int, int, int, int, int) { return false; }
void Console::title(const char*) {}
int Console::key() { return 0; }
void Console::close() {}
void Console::present(const Surface&) {}
