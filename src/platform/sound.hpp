// The sound library: loads an XM module, plays it in the background on a player
// thread of its own and reports every synchronisation command (the XM effect W,
// its parameter being the value) through a callback when that row becomes audible.
//
// Ten calls, in the order a program uses them: config, init, loadModule, playModule,
// startBackgroundPlay, setMusicSyncCallback, stopBackgroundPlay, stopModule,
// freeModule, close. Calls that report success return non-zero (or a non-null
// handle) on success. One header, two back-ends chosen at link time: live/sound.cpp
// (an SDL audio device, or a silent real-time device where there is none) and
// offline/sound.cpp (rendered in step with the capture tool's clock).
#pragma once

#include <cstdint>

struct MusicModuleState;
struct MusicPlaybackState;
using MusicModule = MusicModuleState*;
using MusicPlayback = MusicPlaybackState*;

// Receives the value of each synchronisation command, with the order-list position
// and row that carried it. Runs on the player thread.
using MusicSyncCallback = void (*)(std::uint32_t value, std::uint32_t order, std::uint32_t row);

int MIDASconfig();
int MIDASinit();
MusicModule MIDASloadModule(const char* path);
// loop non-zero: the module starts again from its beginning when it ends.
MusicPlayback MIDASplayModule(MusicModule module, int loop);
int MIDASstartBackgroundPlay(int pollRate);
int MIDASsetMusicSyncCallback(MusicPlayback playback, MusicSyncCallback callback);
int MIDASstopBackgroundPlay();
int MIDASstopModule(MusicPlayback playback);
int MIDASfreeModule(MusicModule module);
int MIDASclose();
