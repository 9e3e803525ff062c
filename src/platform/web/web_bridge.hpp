// Between the web back-end's C++ parts and its page side (web_platform.js): the
// functions the page provides, and what the console asks of the sound part.
#pragma once

#include <cstdint>

extern "C" {
// The console on the page's canvas: 1 when there is one to draw on.
int vantrelle_console_open(int width, int height);
void vantrelle_console_title(const char* text);
// Shows width x height pixels of 4 bytes each (red, green, blue, opaque alpha).
void vantrelle_console_present(const std::uint8_t* rgba, int width, int height);
// 1 once a key has been pressed on the page since the console opened.
int vantrelle_console_key();
void vantrelle_console_close();
// Ends one pass of the main loop: returns when the page's next pass is due, giving
// the page its turn in between (through Asyncify, the call stack is put aside and
// brought back).
void vantrelle_wait_for_pass();
// Returns after `milliseconds`, the page having its turn meanwhile.
void vantrelle_wait_milliseconds(unsigned milliseconds);

// The page's audio output (an audio context, or a silent clock where there is none).
int vantrelle_audio_open();
// Starts and stops the page's timer that calls vantrelle_sound_pump.
void vantrelle_audio_start();
void vantrelle_audio_stop();
void vantrelle_audio_close();
// Frames of music the schedule needs now to stay ahead of what is heard.
int vantrelle_audio_frames_wanted();
// Appends `frames` frames of interleaved stereo floats to the schedule.
void vantrelle_audio_queue(const float* interleaved, int frames);
// Frames of music heard so far, counted from the first frame queued; -1 before it.
double vantrelle_audio_heard_frames();

// Called by the page's timer while the music plays.
void vantrelle_sound_pump();
}

namespace web {
// Renders what the schedule needs and delivers every synchronisation command whose
// row has been heard by now. The console calls it around each pass's wait.
void pumpSound();
}  // namespace web
