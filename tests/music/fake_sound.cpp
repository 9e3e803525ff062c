// The recording stand-in for the sound library's ten calls (see fake_sound.hpp).
// MIDASclose also writes the log so far to standard error, so that a death test can
// see which calls led up to an exit.
#include "tests/music/fake_sound.hpp"

#include <cstdio>

struct MusicModuleState {
  int unused;
};
struct MusicPlaybackState {
  int unused;
};

namespace fake_sound {
namespace {

MusicModuleState fakeModule{0};
MusicPlaybackState fakePlayback{0};
Results currentResults;
std::string calls;

void note(const std::string& call) {
  if (!calls.empty()) calls += ' ';
  calls += call;
}

}  // namespace

void reset() {
  currentResults = Results{};
  calls.clear();
}
Results& results() { return currentResults; }
std::string log() { return calls; }
MusicModule moduleHandle() { return &fakeModule; }
MusicPlayback playbackHandle() { return &fakePlayback; }

}  // namespace fake_sound

using namespace fake_sound;

int MIDASconfig() {
  note("config");
  return 1;
}
int MIDASinit() {
  note("init");
  return currentResults.init;
}
MusicModule MIDASloadModule(const char* path) {
  note(std::string("load(") + (path != nullptr ? path : "null") + ")");
  return currentResults.loadSucceeds ? &fakeModule : nullptr;
}
MusicPlayback MIDASplayModule(MusicModule module, int loop) {
  note(std::string(module == &fakeModule ? "play(" : "play-wrong-module(") + std::to_string(loop) + ")");
  return currentResults.playSucceeds ? &fakePlayback : nullptr;
}
int MIDASstartBackgroundPlay(int pollRate) {
  note("start(" + std::to_string(pollRate) + ")");
  return 1;
}
int MIDASsetMusicSyncCallback(MusicPlayback, MusicSyncCallback) {
  note("callback");
  return 1;
}
int MIDASstopBackgroundPlay() {
  note("stopBackground");
  return 1;
}
int MIDASstopModule(MusicPlayback playback) {
  note(playback == &fakePlayback ? "stopModule" : "stopModule-wrong-handle");
  return currentResults.stopModule;
}
int MIDASfreeModule(MusicModule module) {
  note(module == &fakeModule ? "free" : "free-wrong-handle");
  return currentResults.freeModule;
}
int MIDASclose() {
  note("close");
  std::fprintf(stderr, "[%s]\n", calls.c_str());
  return currentResults.close;
}
