// Sound library on libopenmpt and an SDL audio device (not yet written: every call fails).
#include "platform/sound.hpp"

int MIDASconfig() { return 1; }
int MIDASinit() { return 0; }
MusicModule MIDASloadModule(const char*) { return nullptr; }
MusicPlayback MIDASplayModule(MusicModule, int) { return nullptr; }
int MIDASstartBackgroundPlay(int) { return 0; }
int MIDASsetMusicSyncCallback(MusicPlayback, MusicSyncCallback) { return 0; }
int MIDASstopBackgroundPlay() { return 0; }
int MIDASstopModule(MusicPlayback) { return 0; }
int MIDASfreeModule(MusicModule) { return 0; }
int MIDASclose() { return 0; }
