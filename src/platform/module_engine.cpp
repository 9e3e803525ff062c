// The shared module engine on libopenmpt: loading, W-command scan, sliced rendering
// with row-exact synchronisation positions.
// Depends on: libopenmpt >= 0.5 (the typed ctl_set_* calls).
#include "platform/module_engine.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <new>

namespace {

std::string describe(const std::exception& e) {
  const char* what = e.what();
  return (what != nullptr && *what != '\0') ? what : "libopenmpt error";
}

}  // namespace

ModuleEngine::ModuleEngine() = default;
ModuleEngine::~ModuleEngine() = default;

bool ModuleEngine::loadFile(const char* path) {
  unload();
  if (path == nullptr) {
    error_ = "no module path";
    return false;
  }
  try {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      error_ = std::string("cannot open ") + path;
      return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
      error_ = std::string("cannot read ") + path;
      return false;
    }
    if (!loadMemory(bytes.data(), bytes.size())) {
      error_ = std::string(path) + ": " + error_;
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    error_ = std::string(path) + ": " + describe(e);
  } catch (...) {
    error_ = std::string(path) + ": unknown failure";
  }
  unload();
  return false;
}

bool ModuleEngine::loadMemory(const void* data, std::size_t size) {
  unload();
  if (data == nullptr || size == 0) {
    error_ = "empty module data";
    return false;
  }
  try {
    log_.str({});
    return adopt(std::make_unique<openmpt::module>(data, size, log_));
  } catch (const std::exception& e) {
    error_ = "not a playable module (" + describe(e) + ")";
  } catch (...) {
    error_ = "not a playable module";
  }
  unload();
  return false;
}

bool ModuleEngine::adopt(std::unique_ptr<openmpt::module> module) {
  module_ = std::move(module);
  scanSyncCommands();
  // Formats whose speed and tempo change only on a row's first tick, in whole BPM; in
  // others (tempo slides, fractional tempos) every row is searched frame by frame.
  const std::string type = module_->get_metadata("type");
  predictable_ = type == "xm" || type == "mod";
  error_.clear();
  return true;
}

void ModuleEngine::unload() {
  module_.reset();
  syncCommands_.clear();
  patternRowBase_.clear();
  rowFirst_.clear();
  confirmed_.clear();
  predictable_ = false;
  rewind();
}

// Back to before the first frame, with nothing playing.
void ModuleEngine::rewind() {
  position_ = 0;
  songFrames_ = 0;
  safeUntil_ = 0;
  lastRow_ = {};
  order_ = -1;
  row_ = -1;
  started_ = false;
  finished_ = true;
}

// Called from adopt(), itself inside the callers' catch-all.
void ModuleEngine::scanSyncCommands() {
  const std::int32_t patterns = module_->get_num_patterns();
  const std::int32_t channels = module_->get_num_channels();
  for (std::int32_t p = 0; p < patterns; ++p) {
    patternRowBase_.push_back(rowFirst_.size());
    const std::int32_t rows = module_->get_pattern_num_rows(p);
    for (std::int32_t r = 0; r < rows; ++r) {
      rowFirst_.push_back(syncCommands_.size());
      for (std::int32_t c = 0; c < channels; ++c) {
        // The letter is the stable way to name the effect across module formats;
        // the numeric effect byte is only checked first because it is cheap.
        if (module_->get_pattern_row_channel_command(p, r, c, openmpt::module::command_effect) == 0) continue;
        if (module_->format_pattern_row_channel_command(p, r, c, openmpt::module::command_effect) != "W") continue;
        const std::uint32_t value = module_->get_pattern_row_channel_command(p, r, c, openmpt::module::command_parameter);
        syncCommands_.push_back({p, r, c, value});
      }
    }
  }
  rowFirst_.push_back(syncCommands_.size());
}

bool ModuleEngine::start(bool loop, Mixing mixing) {
  rewind();
  if (!module_) {
    error_ = "no module loaded";
    return false;
  }
  try {
    // "stop": the end of the song is the end of the music, with no fade-out that
    // would render the restart position's rows again.
    module_->ctl_set_text("play.at_end", "stop");
    // No dither: the same module renders to the same samples every time.
    module_->ctl_set_integer("dither", 0);
    // Linear interpolation between sample points, as the mixers of the module's time
    // did: it keeps the synthesised instruments clean at 48 kHz for less than half the
    // work of the library's default eight-tap filter, which the capture tool's speed
    // depends on.
    constexpr int kLinear = 2;
    constexpr int kNearest = 1;
    module_->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH,
                              mixing == Mixing::TimingOnly ? kNearest : kLinear);
    module_->set_repeat_count(loop ? -1 : 0);
    module_->set_position_order_row(0, 0);
    // libopenmpt works out the song's length by following its orders and jumps to the
    // end or to the first row played twice: the first play-through.
    const double seconds = module_->get_duration_seconds();
    songFrames_ =
        std::isfinite(seconds) && seconds > 0.0 ? static_cast<std::uint64_t>(std::llround(seconds * kSampleRate)) : 0;
    started_ = true;
    finished_ = false;
    return true;
  } catch (const std::exception& e) {
    error_ = "cannot start the module (" + describe(e) + ")";
  } catch (...) {
    error_ = "cannot start the module";
  }
  return false;
}

std::uint64_t ModuleEngine::shortestRowFrames() const {
  // A row lasts speed ticks of 2.5 s / tempo each (more with a pattern delay). Allow
  // one frame of rounding per tick and a per cent for tempo representations that are
  // finer than whole BPM; anything shorter than that is found frame by frame.
  const std::int64_t speed = module_->get_current_speed();
  const std::int64_t tempo = module_->get_current_tempo();
  if (speed <= 0 || tempo <= 0) return 0;
  const std::int64_t tickFrames = std::int64_t{kSampleRate} * 5 / (2 * tempo);
  const std::int64_t rowFrames = speed * (tickFrames - 1) * 99 / 100;
  return rowFrames > 0 ? static_cast<std::uint64_t>(rowFrames) : 0;
}

// Called once per row, just after its first frame was rendered: the row's own speed and
// tempo are in force by then (both are set on a row's first tick in these formats).
void ModuleEngine::planRow(std::uint64_t frame, bool exact) {
  const std::int32_t speed = module_->get_current_speed();
  const std::int32_t tempo = module_->get_current_tempo();
  if (!exact && lastRow_.predicted) predictable_ = false;  // a predicted row ended early
  // The row just ended confirms its prediction when its length, found frame by frame,
  // is exactly its ticks' whole frames; a pattern delay only makes it longer.
  if (exact && lastRow_.exact && !lastRow_.predicted && lastRow_.frames > 0 &&
      frame - lastRow_.first == lastRow_.frames) {
    const RowTiming timing{lastRow_.speed, lastRow_.tempo};
    if (std::find(confirmed_.begin(), confirmed_.end(), timing) == confirmed_.end()) confirmed_.push_back(timing);
  }
  lastRow_ = {};
  lastRow_.first = frame;
  lastRow_.exact = exact;
  lastRow_.speed = speed;
  lastRow_.tempo = tempo;
  if (speed > 0 && tempo > 0) {
    // libopenmpt's tick is a whole number of frames, the fraction dropped.
    const std::uint64_t tickFrames = static_cast<std::uint64_t>(kSampleRate) * 5u / (2u * static_cast<std::uint64_t>(tempo));
    lastRow_.frames = static_cast<std::uint64_t>(speed) * tickFrames;
  }
  const RowTiming timing{speed, tempo};
  lastRow_.predicted = predictable_ && lastRow_.frames > 0 &&
                       std::find(confirmed_.begin(), confirmed_.end(), timing) != confirmed_.end();
  // A predicted row is rendered whole up to its predicted end, and the frame there is
  // rendered alone to see the next row begin; otherwise (or when the row goes on, as
  // with a pattern delay) the end is searched frame by frame.
  safeUntil_ = frame + (lastRow_.predicted ? lastRow_.frames : shortestRowFrames());
}

void ModuleEngine::rowStarted(std::int32_t order, std::int32_t row, std::uint64_t frame,
                              std::vector<SyncEvent>& events) {
  order_ = order;
  row_ = row;
  const std::int32_t pattern = module_->get_order_pattern(order);
  if (pattern < 0 || static_cast<std::size_t>(pattern) >= patternRowBase_.size()) return;
  const std::size_t index = patternRowBase_[static_cast<std::size_t>(pattern)] + static_cast<std::size_t>(row);
  if (row < 0 || index + 1 >= rowFirst_.size()) return;
  for (std::size_t i = rowFirst_[index]; i < rowFirst_[index + 1]; ++i) {
    events.push_back({syncCommands_[i].value, static_cast<std::uint32_t>(order), static_cast<std::uint32_t>(row), frame});
  }
}

template <typename Sample>
std::size_t ModuleEngine::renderFrames(Sample* out, std::size_t frames, std::vector<SyncEvent>& events) {
  std::size_t done = 0;
  if (module_ && started_ && !finished_) {
    try {
      while (done < frames) {
        std::size_t step = 1;
        if (position_ < safeUntil_) step = static_cast<std::size_t>(std::min<std::uint64_t>(frames - done, safeUntil_ - position_));
        const std::size_t got = module_->read_interleaved_stereo(kSampleRate, step, out + kChannels * done);
        if (got == 0) {
          finished_ = true;
          break;
        }
        const std::uint64_t first = position_;
        position_ += got;
        done += got;
        const std::int32_t order = module_->get_current_order();
        const std::int32_t row = module_->get_current_row();
        // Exact when step was 1: the row began with the frame just rendered. A longer
        // step only crosses a row when a row is shorter than shortestRowFrames allows.
        if (order != order_ || row != row_) {
          planRow(first, step == 1);
          rowStarted(order, row, first, events);
        }
        if (got < step) {
          finished_ = true;
          break;
        }
      }
    } catch (const std::exception& e) {
      error_ = "rendering failed (" + describe(e) + ")";
      finished_ = true;
    } catch (...) {
      error_ = "rendering failed";
      finished_ = true;
    }
  }
  std::fill(out + kChannels * done, out + kChannels * frames, Sample{});
  return done;
}

std::size_t ModuleEngine::render(std::int16_t* out, std::size_t frames, std::vector<SyncEvent>& events) {
  return renderFrames(out, frames, events);
}

std::size_t ModuleEngine::render(float* out, std::size_t frames, std::vector<SyncEvent>& events) {
  return renderFrames(out, frames, events);
}
