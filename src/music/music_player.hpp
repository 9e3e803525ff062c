// The music player: initialises the sound library, plays the presentation's module
// in the background and shuts the library down; and syncCode, the scene code that
// the module's synchronisation commands publish.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/sound.hpp"

// The current scene code: 0 at start, stored whole by the player thread at every
// synchronisation command, loaded once per pass by the main loop.
extern std::atomic<std::uint32_t> syncCode;

// Stores the command's value in syncCode; reads no other argument.
void syncCallback(std::uint32_t value, std::uint32_t order, std::uint32_t row);

class MusicPlayer {
 public:
  enum class State : std::int32_t { Closed = 0, Playing = 1, Open = 2 };

  MusicPlayer() = default;
  ~MusicPlayer() { shutdown(); }
  MusicPlayer(const MusicPlayer&) = delete;
  MusicPlayer& operator=(const MusicPlayer&) = delete;

  // Any failing library call below ends the process with exit code 1 (see fail).
  void init();
  void play(const char* path);
  void stop();
  void close();
  // Stops the music if it plays, then closes the library if it is open.
  void shutdown();

  State state() const { return state_; }
  MusicPlayback playHandle() const { return playHandle_; }

 private:
  [[noreturn]] void fail();

  MusicModule module_ = nullptr;
  State state_ = State::Closed;
  MusicPlayback playHandle_ = nullptr;
};
