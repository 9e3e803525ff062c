// The module engine both sound back-ends share: loads an XM (or any module libopenmpt
// reads), finds its synchronisation commands (effect W, value in the parameter) and
// renders 48 kHz stereo audio in slices, reporting each synchronisation command with
// the exact frame at which its row begins.
//
// Row positions are found by rendering: libopenmpt begins a row when it starts the
// first frame after the previous row's last tick, so the engine reads in large pieces
// while the row in force cannot have ended yet (bounded from below by the speed and
// tempo in force) and one frame at a time near the row's end. Once a row at some speed
// and tempo has been measured that way to last exactly its whole ticks, later rows at
// that pair (in formats that change them only on a row's first tick) are read whole up
// to that length and only the frame there is read alone; a row that goes on (pattern
// delay) is followed frame by frame again. The frame count is thus exact for any slice
// size, which lets an offline renderer driven by a simulated clock deliver each
// command at the very sample of its row.
//
// Rendering in step with a clock: call render() with as many frames as the clock has
// advanced since the last call (any count, down to one); each returned event's frame
// says at which sample of the stream its row begins, so it can be delivered when the
// clock reaches that sample. A live device does the same with its buffer size and
// adds the time until the buffer's first frame is heard.
//
// Every libopenmpt call is made inside a catch-all: a failure shows as a false or zero
// result, with the cause in error().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace openmpt {
class module;
}

// A synchronisation command in the pattern data.
struct SyncCommand {
  std::int32_t pattern = 0;
  std::int32_t row = 0;
  std::int32_t channel = 0;
  std::uint32_t value = 0;
};

// A synchronisation command reached during rendering: frame is the first frame of its
// row, counted from the start of playback (ModuleEngine::start).
struct SyncEvent {
  std::uint32_t value = 0;
  std::uint32_t order = 0;
  std::uint32_t row = 0;
  std::uint64_t frame = 0;
};

class ModuleEngine {
 public:
  static constexpr std::int32_t kSampleRate = 48000;
  static constexpr int kChannels = 2;  // interleaved stereo

  ModuleEngine();
  ~ModuleEngine();
  ModuleEngine(const ModuleEngine&) = delete;
  ModuleEngine& operator=(const ModuleEngine&) = delete;

  // Loading replaces any module loaded before. False (and error()) on failure.
  bool loadFile(const char* path);
  bool loadMemory(const void* data, std::size_t size);
  void unload();
  bool loaded() const { return module_ != nullptr; }

  // The cause of the last failure, one line.
  const std::string& error() const { return error_; }

  // Every W command of the pattern data, by pattern, row and channel.
  const std::vector<SyncCommand>& syncCommands() const { return syncCommands_; }

  // How the samples are worked out. Where the rows fall does not depend on it.
  enum class Mixing {
    Listening,   // linear interpolation between sample points
    TimingOnly,  // the nearest sample point: cheapest, for runs that only need the timing
  };

  // Rewinds to the start of the song. loop: when the song ends it starts again at its
  // restart position, for ever. False if nothing is loaded or libopenmpt refuses.
  bool start(bool loop, Mixing mixing = Mixing::Listening);

  // Renders frames of interleaved stereo into out and appends to events every
  // synchronisation command whose row begins within these frames, in playing order
  // (commands of one row in channel order). Returns the number of frames of music;
  // the rest of out, after the song's end (without loop) or a failure, is silence.
  std::size_t render(std::int16_t* out, std::size_t frames, std::vector<SyncEvent>& events);
  std::size_t render(float* out, std::size_t frames, std::vector<SyncEvent>& events);

  // Frames rendered since start() (music only, not the silence after the end).
  std::uint64_t position() const { return position_; }
  // Frames of the song's first play-through, to its end or to where it would start
  // playing rows again, as libopenmpt measures it when start() is called; 0 for a song
  // with nothing to play.
  std::uint64_t songFrames() const { return songFrames_; }
  // The song has ended (without loop) or rendering failed; render gives silence.
  bool finished() const { return finished_; }

 private:
  void rewind();
  template <typename Sample>
  std::size_t renderFrames(Sample* out, std::size_t frames, std::vector<SyncEvent>& events);
  bool adopt(std::unique_ptr<openmpt::module> module);
  void scanSyncCommands();
  void planRow(std::uint64_t frame, bool exact);
  void rowStarted(std::int32_t order, std::int32_t row, std::uint64_t frame, std::vector<SyncEvent>& events);
  std::uint64_t shortestRowFrames() const;

  std::ostringstream log_;  // libopenmpt's own messages, kept off the standard streams;
                            // declared first as the module writes to it until destroyed
  std::unique_ptr<openmpt::module> module_;
  std::string error_;
  std::vector<SyncCommand> syncCommands_;
  // Commands of pattern p, row r: syncCommands_[rowFirst_[patternRowBase_[p] + r] ..
  // rowFirst_[patternRowBase_[p] + r + 1]).
  std::vector<std::size_t> patternRowBase_;
  std::vector<std::size_t> rowFirst_;

  // Rows whose length is predicted from their speed and tempo, so that only the frame
  // at the predicted end is rendered alone. A speed and tempo pair is trusted once a row
  // at it, searched frame by frame, lasted exactly the predicted length.
  struct RowTiming {
    std::int32_t speed = 0;
    std::int32_t tempo = 0;
    bool operator==(const RowTiming&) const = default;
  };
  struct RowInProgress {
    std::uint64_t first = 0;   // the row's first frame
    std::uint64_t frames = 0;  // its predicted length, 0 if none
    std::int32_t speed = 0;
    std::int32_t tempo = 0;
    bool exact = false;        // first found by a one-frame render
    bool predicted = false;    // rendered whole up to the predicted end
  };
  bool predictable_ = false;
  std::vector<RowTiming> confirmed_;
  RowInProgress lastRow_;

  std::uint64_t position_ = 0;
  std::uint64_t songFrames_ = 0;
  std::uint64_t safeUntil_ = 0;  // no row can begin before this frame
  std::int32_t order_ = -1;
  std::int32_t row_ = -1;
  bool started_ = false;
  bool finished_ = true;
};
