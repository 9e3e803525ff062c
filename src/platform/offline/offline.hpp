// The offline back-end's own controls: how the capture tool sets the frame rate and
// receives every presented frame, the rendered audio and the synchronisation commands.
// Only programs that link vantrelle_platform_offline use it.
//
// The offline back-end runs the presentation on a simulated clock instead of real time:
// every Console::present (and every main-loop pass that presents nothing, detected as a
// key poll with no present since the previous poll) is one frame and moves the clock on
// by exactly 1 / fps; sleeping moves it on without waiting. The music is rendered in step
// with that clock, and each synchronisation command is delivered when the clock reaches
// the sample where its row starts, before the frame drawn at that moment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/module_engine.hpp"

namespace offline {

inline constexpr int kSampleRate = 48000;
inline constexpr int kDisplayWidth = 320;
inline constexpr int kDisplayHeight = 200;
// Nominal rate of the simulated cycle counter. A multiple of 32 (so a simulated second is
// a whole number of clock ticks) and of 70 x 48000 (so the default frame step is a whole
// number of cycles and of samples' worth of cycles).
inline constexpr std::uint64_t kCyclesPerSecond = 1'075'200'000;

// A display buffer shared by reference: the console writes each presented frame once into
// a free buffer, and a pass that presents nothing hands on the same buffer again.
struct FrameBuffer;

struct Frame {
  std::uint64_t index;  // frames since the first pass, from 0
  double showSeconds;   // the clock at this frame, in seconds since the music started (0 before)
  // kDisplayWidth x kDisplayHeight, top row first, 0xXXRRGGBB: the colour is the low 24
  // bits; the top byte is whatever the presented surface held there and means nothing.
  const std::uint32_t* pixels;
  bool repeated;            // the pass presented nothing; the display kept its last frame
  std::uint32_t syncValue;  // the last synchronisation value delivered before this frame
  FrameBuffer* buffer;      // holds `pixels`; unchanged during the sink call, or while retained
};

// Called once per frame, before the clock moves past it.
using FrameSink = void (*)(void* context, const Frame& frame);
// Receives consecutive slices of the rendered music: `count` stereo sample pairs of
// 16-bit values, left first, at kSampleRate.
using AudioSink = void (*)(void* context, const std::int16_t* interleaved, std::size_t count);

struct Settings {
  int framesPerSecond = 70;
  // How many display buffers may exist at once, the console's own included; when the sink
  // keeps all of them, the next present waits for one to be released. At least 2.
  std::size_t displayBuffers = 2;
  // Without a frame sink the presented surfaces are not copied at all: the frames are
  // only counted (framesEmitted), which is how the show alone is timed.
  FrameSink frameSink = nullptr;
  void* frameContext = nullptr;
  AudioSink audioSink = nullptr;
  void* audioContext = nullptr;
};

// Sets the frame rate and the sinks; called before the presentation starts. A frame rate
// below 1 is taken as 1.
void configure(const Settings& settings);

// Makes the display buffers that the settings allow, their memory in place, so that the
// presentation's first frames take them ready instead of touching fresh memory on the
// render thread. For a thread of the caller's own, started after configure(); returns
// when they are made. The console waits for buffers still being made.
void prepareDisplayBuffers();

// Keeps a frame's pixels unchanged past the sink call; returns `buffer`. The render
// thread only (the one that calls the sink).
FrameBuffer* retainFrame(FrameBuffer* buffer);
// Gives back a retained frame, from any thread.
void releaseFrame(FrameBuffer* buffer);
const std::uint32_t* framePixels(const FrameBuffer* buffer);

// Makes the next Console::key poll report a key press, which ends the run after that pass.
void requestStop();
// Frames since the first pass: every pass, presented or not, is one.
std::uint64_t framesEmitted();

// Every synchronisation command playback has reached, in order; each event's frame is
// the stereo sample at which its row starts, counted from the start of playback.
const std::vector<SyncEvent>& syncLog();
// True once the clock has reached the end of the song's first play-through: the frame
// drawn at that moment already belongs to the music's second time round (or to the
// silence after a song that does not repeat).
bool songPlayedThrough();
// A line naming what went wrong in the sound layer, or an empty string.
const char* soundError();

}  // namespace offline
