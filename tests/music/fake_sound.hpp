// A recording stand-in for the sound library, linked into the music player's tests in
// place of a real back-end: every call is logged by name and each call's result can be
// set to fail.
#pragma once

#include <string>

#include "platform/sound.hpp"

namespace fake_sound {

struct Results {
  int init = 1;
  bool loadSucceeds = true;
  bool playSucceeds = true;
  int stopModule = 1;
  int freeModule = 1;
  int close = 1;
};

// Clears the log and restores every result to success.
void reset();
Results& results();
// The calls so far, space-separated: "config init load(data/x.xm) play(1) start(50) ...".
std::string log();
MusicModule moduleHandle();
MusicPlayback playbackHandle();

}  // namespace fake_sound
