// The capture run's sinks and its output.
#include "tools/capture/session.hpp"

#include <sched.h>
#include <time.h>

#include <cmath>
#include <thread>

#include "tools/capture/png_file.hpp"

namespace fs = std::filesystem;

namespace capture {
namespace {

constexpr int kWidth = offline::kDisplayWidth;
constexpr int kHeight = offline::kDisplayHeight;

// The processors this process may run on: the PNG workers are spread over those, not
// over the whole machine, when the capture is pinned to some of them.
unsigned usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

bool writeText(const fs::path& path, const std::string& text, std::string& error) {
  return writeFile(path.string(), std::vector<std::uint8_t>(text.begin(), text.end()), error);
}

}  // namespace

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

CaptureSession::CaptureSession(const Options& options, const std::atomic<bool>& interrupted)
    : options_(options), interrupted_(interrupted), sheet_(kWidth, kHeight), progress_(false, options.framesPerSecond) {
  const int fps = options_.framesPerSecond;
  startFrame_ = firstCapturedFrame(options_);
  if (options_.durationSeconds > 0.0) {
    endFrame_ = startFrame_ + static_cast<std::uint64_t>(std::llround(options_.durationSeconds * fps));
  }
  startSample_ = startFrame_ * offline::kSampleRate / static_cast<std::uint64_t>(fps);
}

bool CaptureSession::open(const StagedOutput& staging, const std::string& ffmpeg, std::string& error) {
  audioPath_ = staging.directory() / "audio.wav";
  if (!wav_.open(audioPath_.string(), offline::kSampleRate, error)) return false;
  if (options_.kind == OutputKind::Frames) {
    const unsigned cores = usableProcessors();
    frames_.start(staging.directory().string(), kWidth, kHeight, cores > 1 ? cores - 1 : 1, releaseWrittenFrame);
    return true;
  }
  const fs::path videoPath = staging.directory() / (options_.container == "webm" ? "video.webm" : "video.mkv");
  return video_.start(ffmpeg, videoPath.string(), kWidth, kHeight, options_.framesPerSecond, options_.scale,
                      options_.squarePixels, error);
}

void CaptureSession::showProgress(bool enabled, const ShowLength* showLength) {
  progress_ = ProgressBar(enabled, options_.framesPerSecond);
  showLength_ = showLength;
}

offline::Settings CaptureSession::backEndSettings() {
  offline::Settings settings;
  settings.framesPerSecond = options_.framesPerSecond;
  // The frames with the workers, the one held back and the one being drawn.
  settings.displayBuffers = options_.kind == OutputKind::Frames ? frames_.framesInFlight() + 2 : 2;
  settings.frameSink = frameSink;
  settings.frameContext = this;
  settings.audioSink = audioSink;
  settings.audioContext = this;
  return settings;
}

void CaptureSession::frameSink(void* context, const offline::Frame& frame) {
  static_cast<CaptureSession*>(context)->takeFrame(frame);
}

void CaptureSession::audioSink(void* context, const std::int16_t* interleaved, std::size_t count) {
  static_cast<CaptureSession*>(context)->takeAudio(interleaved, count);
}

void CaptureSession::releaseWrittenFrame(void* token) {
  offline::releaseFrame(static_cast<offline::FrameBuffer*>(token));
}

void CaptureSession::fail(const std::string& line) {
  if (error_.empty()) error_ = line;
  stop();
}

void CaptureSession::stop() {
  stopRequested_ = true;
  offline::requestStop();
}

void CaptureSession::record(std::uint64_t showIndex, offline::FrameBuffer* buffer, const FrameRecord& entry) {
  const std::uint64_t index = showIndex - startFrame_;
  const std::uint32_t* pixels = offline::framePixels(buffer);
  const bool sceneChanged = records_.empty() || records_.back().code != entry.code;
  records_.push_back(entry);
  if (options_.kind == OutputKind::Frames) {
    // The thumbnail of a scene's first frame is drawn by the worker that writes it.
    FrameWriter::Extra thumbnail{};
    if (sceneChanged) {
      thumbnail = {ContactSheet::drawThumbnail,
                   sheet_.reserve(entry.code, static_cast<double>(showIndex) / options_.framesPerSecond)};
    }
    frames_.add(index, pixels, offline::retainFrame(buffer), thumbnail);
  } else {
    std::string line;
    if (error_.empty() && !video_.add(pixels, line)) fail(line);
  }
  progress_.update(records_.size(), expectedFrames());
}

// Frames the capture will hold, 0 while not known.
std::uint64_t CaptureSession::expectedFrames() const {
  if (endFrame_ > 0) return endFrame_ - startFrame_;
  const std::uint64_t samples = showLength_ != nullptr ? showLength_->samples() : 0;
  if (samples == 0) return 0;
  const std::uint64_t fps = static_cast<std::uint64_t>(options_.framesPerSecond);
  const std::uint64_t frames = (samples * fps + offline::kSampleRate - 1) / offline::kSampleRate;
  return frames > startFrame_ ? frames - startFrame_ : 1;
}

void CaptureSession::releaseHeldFrame() {
  if (!holding_) return;
  record(heldIndex_, heldBuffer_, heldRecord_);
  dropHeldFrame();
}

void CaptureSession::dropHeldFrame() {
  if (!holding_) return;
  holding_ = false;
  offline::releaseFrame(heldBuffer_);
  heldBuffer_ = nullptr;
}

void CaptureSession::takeFrame(const offline::Frame& frame) {
  // A song that never sends the end code ends the capture where its first play-through
  // ends: this frame and everything after would show the music's second time round.
  if (offline::songPlayedThrough()) {
    if (!playedThrough_) {
      playedThrough_ = true;
      stop();
    }
    return;
  }
  if (frame.index >= startFrame_) {
    releaseHeldFrame();
    const FrameRecord entry{frame.showSeconds, frame.syncValue};
    if (frame.repeated) {
      holding_ = true;
      heldIndex_ = frame.index;
      heldRecord_ = entry;
      heldBuffer_ = offline::retainFrame(frame.buffer);
    } else {
      record(frame.index, frame.buffer, entry);
    }
  }
  if (endFrame_ > 0 && frame.index + 1 >= endFrame_) stop();
  if (interrupted_.load()) fail("interrupted");
}

// A frame held back at the end belongs to the capture only when the capture itself
// stopped the run; else the sound of that pass is cut off too.
bool CaptureSession::settleLastFrame(std::string& line) {
  if (stopRequested_) {
    releaseHeldFrame();
    return true;
  }
  dropHeldFrame();
  const std::uint64_t fps = static_cast<std::uint64_t>(options_.framesPerSecond);
  const std::uint64_t endSample = (startFrame_ + records_.size()) * offline::kSampleRate / fps;
  return wav_.truncate(endSample > startSample_ ? endSample - startSample_ : 0, line);
}

void CaptureSession::takeAudio(const std::int16_t* interleaved, std::size_t count) {
  std::uint64_t first = audioSamplesSeen_;
  audioSamplesSeen_ += count;
  if (audioSamplesSeen_ > startSample_) {
    if (first < startSample_) {
      interleaved += 2 * (startSample_ - first);
      count -= static_cast<std::size_t>(startSample_ - first);
      first = startSample_;
    }
    if (error_.empty() && !wav_.write(interleaved, count)) fail("cannot write the audio: disk full?");
  }
}

bool CaptureSession::finish(bool presentationRan, StagedOutput& staging, std::string& error) {
  progress_.clear();
  showLength_ = nullptr;
  bool ok = presentationRan && error_.empty();
  if (!presentationRan) error = "the presentation could not start (see above); nothing was written";
  if (!ok && error.empty()) error = error_;
  if (ok && !settleLastFrame(error)) ok = false;
  if (ok && records_.empty()) {
    ok = false;
    error = "the show ended before --start; nothing was written";
  }

  std::string line;
  if (options_.kind == OutputKind::Frames) {
    const bool framesOk = frames_.finish();
    if (ok && !framesOk) ok = false, error = frames_.error();
  } else {
    if (ok && !video_.finish(line)) ok = false, error = line;
    video_.abandon();
  }
  if (!wav_.finish(line) && ok) ok = false, error = line;
  if (!ok) return false;
  return options_.kind == OutputKind::Frames ? writeFrameOutput(staging, error) : writeVideoOutput(staging, error);
}

bool CaptureSession::writeFrameOutput(StagedOutput& staging, std::string& error) {
  int sheetWidth = 0;
  int sheetHeight = 0;
  const std::vector<std::uint32_t> sheet = sheet_.render(sheetWidth, sheetHeight);
  std::vector<std::uint8_t> png;
  if (!writeText(staging.directory() / "timeline.csv", timelineTable(offline::syncLog(), offline::kSampleRate),
                 error) ||
      !writeText(staging.directory() / "frames.csv", framesTable(records_), error)) {
    return false;
  }
  if (!encodePng(sheet.data(), sheetWidth, sheetHeight, png)) {
    error = "out of memory";
    return false;
  }
  return writeFile((staging.directory() / "contact-sheet.png").string(), png, error) && staging.commitDirectory(error);
}

bool CaptureSession::writeVideoOutput(StagedOutput& staging, std::string& error) {
  const fs::path& final = staging.final();
  // The container in lower case, which is how ffmpeg and the encoder know it.
  const fs::path part = final.parent_path() / ("." + final.filename().string() + ".part." + options_.container);
  bool ok = video_.mux(audioPath_.string(), part.string(), error);
  std::error_code code;
  if (ok) {
    fs::rename(part, final, code);
    if (code) ok = false, error = "cannot put the video at " + final.string() + ": " + code.message();
  }
  if (!ok) fs::remove(part, code);
  return ok;
}

}  // namespace capture
