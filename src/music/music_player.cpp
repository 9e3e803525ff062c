// The music player's state machine over the sound library's calls.
#include "music/music_player.hpp"

#include <cstdlib>

// Takes the sound library through the states Closed, Open and Playing. play initialises the
// library if needed and stops a running module before it loads the next, so one module at most is
// held; stop falls back to Open, from where play can start again.
std::atomic<std::uint32_t> syncCode{0};

void syncCallback(std::uint32_t value, std::uint32_t, std::uint32_t) { syncCode.store(value); }

void MusicPlayer::init() {
  MIDASconfig();
  if (MIDASinit() == 0) fail();
  state_ = State::Open;
}

void MusicPlayer::play(const char* path) {
  if (state_ == State::Closed) init();
  if (state_ == State::Playing) stop();
  module_ = MIDASloadModule(path);
  if (module_ == nullptr) fail();
  playHandle_ = MIDASplayModule(module_, 1);
  if (playHandle_ == nullptr) fail();
  MIDASstartBackgroundPlay(50);
  state_ = State::Playing;
}

void MusicPlayer::stop() {
  // Background playing ends first, since it works on the module that the next calls stop and free.
  MIDASstopBackgroundPlay();
  if (MIDASstopModule(playHandle_) == 0) fail();
  if (MIDASfreeModule(module_) == 0) fail();
  state_ = State::Open;
}

void MusicPlayer::close() {
  if (state_ == State::Closed) return;
  if (MIDASclose() == 0) fail();
  state_ = State::Closed;
}

void MusicPlayer::shutdown() {
  // stop leaves the state at Open, so the next test then closes the library too.
  if (state_ == State::Playing) stop();
  if (state_ == State::Open) close();
}

void MusicPlayer::fail() {
  MIDASclose();
  std::exit(1);
}
