// vantrelle-capture: runs the presentation on the offline back-end at a fixed frame
// rate and records what it presents, with its sound, as PNG frames or a video.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "driver/presentation.hpp"
#include "platform/clock.hpp"
#include "platform/offline/offline.hpp"
#include "platform/processor_features.hpp"
#include "tools/capture/contact_sheet.hpp"
#include "tools/capture/frame_writer.hpp"
#include "tools/capture/options.hpp"
#include "tools/capture/png_file.hpp"
#include "tools/capture/progress.hpp"
#include "tools/capture/show_length.hpp"
#include "tools/capture/video_encoder.hpp"
#include "tools/capture/wav_file.hpp"

namespace fs = std::filesystem;
using namespace capture;

namespace {

constexpr int kWidth = offline::kDisplayWidth;
constexpr int kHeight = offline::kDisplayHeight;
constexpr const char* kModulePath = "data/tqx_.xm";
// The scene code that ends the presentation.
constexpr std::uint32_t kEndCode = 65;

std::atomic<bool> interrupted{false};

void onInterrupt(int) { interrupted.store(true); }

// Processor time of the calling thread: the render speed is counted on the one core
// that runs the presentation, whatever else the machine is doing.
double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void complain(const std::string& line) { std::fprintf(stderr, "vantrelle-capture: %s\n", line.c_str()); }

// Where the capture is written until it is complete, and how it is put in place.
struct Staging {
  fs::path final;      // the directory or video file asked for
  fs::path directory;  // temporary directory beside it
  bool committed = false;

  void discard() {
    if (committed || directory.empty()) return;
    std::error_code ignored;
    fs::remove_all(directory, ignored);
    directory.clear();
  }
};

Staging staging;

// The sound layer may end the process during start-up; leave nothing behind then.
void discardOnExit() {
  if (staging.committed || staging.directory.empty()) return;
  staging.discard();
  const char* cause = offline::soundError();
  complain(std::string("the music could not be played") + (cause[0] != '\0' ? std::string(": ") + cause : "") +
           "; nothing was written");
}

bool makeStagingDirectory(const fs::path& final, std::string& error) {
  fs::path parent = final.parent_path();
  if (parent.empty()) parent = ".";
  std::string pattern = (parent / ("." + final.filename().string() + ".partial-XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    error = "cannot write to " + parent.string() + ": " + std::strerror(errno);
    return false;
  }
  staging.final = final;
  staging.directory = buffer.data();
  return true;
}

// A directory output may replace an earlier capture, never anything else.
bool checkOutputDirectory(const fs::path& final, std::string& error) {
  std::error_code code;
  const auto status = fs::symlink_status(final, code);
  if (code || !fs::exists(status)) return true;
  if (!fs::is_directory(status)) {
    error = final.string() + " exists and is not a directory";
    return false;
  }
  if (fs::is_empty(final, code) || fs::exists(final / "frames.csv", code)) return true;
  error = final.string() + " exists and is not a capture; not replacing it";
  return false;
}

bool commitDirectory(std::string& error) {
  std::error_code code;
  fs::path old;
  if (fs::exists(staging.final, code)) {
    old = staging.directory;
    old += ".old";
    fs::rename(staging.final, old, code);
    if (code) {
      error = "cannot replace " + staging.final.string() + ": " + code.message();
      return false;
    }
  }
  fs::rename(staging.directory, staging.final, code);
  if (code) {
    error = "cannot put the capture at " + staging.final.string() + ": " + code.message();
    if (!old.empty()) fs::rename(old, staging.final, code);
    return false;
  }
  staging.committed = true;
  if (!old.empty()) fs::remove_all(old, code);
  return true;
}

struct FrameRecord {
  double seconds;
  std::uint32_t code;
};

struct Capture {
  Options options;
  std::uint64_t startFrame = 0;
  std::uint64_t endFrame = 0;  // 0: to the end of the show
  std::uint64_t startSample = 0;
  std::uint64_t audioSamplesSeen = 0;

  FrameWriter frames;
  VideoEncoder video;
  WavFile wav;
  ContactSheet sheet{kWidth, kHeight};
  std::vector<FrameRecord> records;
  ProgressBar progress{false, 70};
  const ShowLength* showLength = nullptr;

  std::string error;  // the first failure; ends the run
  bool wrapped = false;
  // Processor time of the render thread spent in the sinks, writing what was rendered
  // (not rendering it).
  double sinkSeconds = 0.0;

  void fail(const std::string& line) {
    if (error.empty()) error = line;
    stop();
  }

  // A pass that presented nothing shows the display's last frame again. It is kept back
  // until the next pass: when the presentation ends on such a pass (the end code draws
  // nothing), the show is over before it and it is not part of the capture.
  bool holding = false;
  std::uint64_t heldIndex = 0;
  FrameRecord heldRecord{};
  offline::FrameBuffer* heldBuffer = nullptr;  // retained: the display's last frame
  bool stopRequested = false;

  void stop() {
    stopRequested = true;
    offline::requestStop();
  }

  void record(std::uint64_t showIndex, offline::FrameBuffer* buffer, const FrameRecord& entry) {
    const std::uint64_t index = showIndex - startFrame;
    const std::uint32_t* pixels = offline::framePixels(buffer);
    const bool sceneChanged = records.empty() || records.back().code != entry.code;
    records.push_back(entry);
    if (options.kind == OutputKind::Frames) {
      frames.add(index, pixels, offline::retainFrame(buffer));
      if (sceneChanged) sheet.add(pixels, entry.code, static_cast<double>(showIndex) / options.framesPerSecond);
    } else {
      std::string line;
      if (error.empty() && !video.add(pixels, line)) fail(line);
    }
    progress.update(records.size(), expectedFrames());
  }

  // Frames the capture will hold, 0 while not known.
  std::uint64_t expectedFrames() const {
    if (endFrame > 0) return endFrame - startFrame;
    const std::uint64_t samples = showLength != nullptr ? showLength->samples() : 0;
    if (samples == 0) return 0;
    const std::uint64_t fps = static_cast<std::uint64_t>(options.framesPerSecond);
    const std::uint64_t frames = (samples * fps + offline::kSampleRate - 1) / offline::kSampleRate;
    return frames > startFrame ? frames - startFrame : 1;
  }

  void releaseHeldFrame() {
    if (!holding) return;
    record(heldIndex, heldBuffer, heldRecord);
    dropHeldFrame();
  }

  void dropHeldFrame() {
    if (!holding) return;
    holding = false;
    offline::releaseFrame(heldBuffer);
    heldBuffer = nullptr;
  }

  void takeFrame(const offline::Frame& frame) {
    const double began = threadSeconds();
    if (frame.index >= startFrame) {
      releaseHeldFrame();
      const FrameRecord entry{secondsSinceStart(), frame.syncValue};
      if (frame.repeated) {
        holding = true;
        heldIndex = frame.index;
        heldRecord = entry;
        heldBuffer = offline::retainFrame(frame.buffer);
      } else {
        record(frame.index, frame.buffer, entry);
      }
    }
    if (endFrame > 0 && frame.index + 1 >= endFrame) stop();
    if (offline::musicWrapped() && !wrapped) {
      wrapped = true;
      stop();
    }
    if (interrupted.load()) fail("interrupted");
    sinkSeconds += threadSeconds() - began;
  }

  // After the run: a frame held back at the end belongs to the capture only when the
  // capture itself stopped the run; else the sound of that pass is cut off too.
  bool settleLastFrame(std::string& line) {
    if (stopRequested) {
      releaseHeldFrame();
      return true;
    }
    dropHeldFrame();
    const std::uint64_t fps = static_cast<std::uint64_t>(options.framesPerSecond);
    const std::uint64_t endSample = (startFrame + records.size()) * offline::kSampleRate / fps;
    return wav.truncate(endSample > startSample ? endSample - startSample : 0, line);
  }

  void takeAudio(const std::int16_t* interleaved, std::size_t count) {
    const double began = threadSeconds();
    writeAudio(interleaved, count);
    sinkSeconds += threadSeconds() - began;
  }

  void writeAudio(const std::int16_t* interleaved, std::size_t count) {
    std::uint64_t first = audioSamplesSeen;
    audioSamplesSeen += count;
    if (audioSamplesSeen <= startSample) return;
    if (first < startSample) {
      interleaved += 2 * (startSample - first);
      count -= static_cast<std::size_t>(startSample - first);
      first = startSample;
    }
    if (error.empty() && !wav.write(interleaved, count)) fail("cannot write the audio: disk full?");
  }
};

void releaseWrittenFrame(void* token) { offline::releaseFrame(static_cast<offline::FrameBuffer*>(token)); }

void frameSink(void* context, const offline::Frame& frame) { static_cast<Capture*>(context)->takeFrame(frame); }

void audioSink(void* context, const std::int16_t* interleaved, std::size_t count) {
  static_cast<Capture*>(context)->takeAudio(interleaved, count);
}

bool writeText(const fs::path& path, const std::string& text, std::string& error) {
  return writeFile(path.string(), std::vector<std::uint8_t>(text.begin(), text.end()), error);
}

std::string timelineText() {
  std::string text = "seconds,order,row,code\n";
  char line[96];
  for (const SyncEvent& event : offline::syncLog()) {
    std::snprintf(line, sizeof line, "%.6f,%u,%u,%u\n", static_cast<double>(event.frame) / offline::kSampleRate,
                  event.order, event.row, event.value);
    text += line;
  }
  return text;
}

std::string framesText(const std::vector<FrameRecord>& records) {
  std::string text = "frame,seconds,code\n";
  char line[96];
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::snprintf(line, sizeof line, "%zu,%.9f,%u\n", i, records[i].seconds, records[i].code);
    text += line;
  }
  return text;
}

bool dataSetPresent(std::string& error) {
  std::error_code code;
  if (!fs::is_directory("data", code)) {
    error = "no data set here: there is no data/ directory in " + fs::current_path(code).string() +
            " (run from the directory that holds data/)";
    return false;
  }
  if (!fs::is_regular_file(kModulePath, code)) {
    error = std::string("no data set here: ") + kModulePath + " is missing";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const ParseResult parsed = parseOptions(argc, argv);
  if (!parsed.error.empty()) {
    complain(parsed.error);
    std::fputs("Try 'vantrelle-capture --help'.\n", stderr);
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(usageText(), stdout);
    return 0;
  }

  static Capture capture;
  capture.options = parsed.options;
  const Options& options = capture.options;
  const int fps = options.framesPerSecond;
  capture.startFrame = static_cast<std::uint64_t>(std::ceil(options.startSeconds * fps - 1e-9));
  if (options.durationSeconds > 0.0) {
    capture.endFrame = capture.startFrame + static_cast<std::uint64_t>(std::llround(options.durationSeconds * fps));
  }
  capture.startSample = capture.startFrame * offline::kSampleRate / static_cast<std::uint64_t>(fps);

  std::string error;
  if (!dataSetPresent(error)) {
    complain(error);
    return 1;
  }
  std::string ffmpeg;
  const fs::path final = options.output;
  if (options.kind == OutputKind::Video) {
    ffmpeg = findOnPath("ffmpeg");
    if (ffmpeg.empty()) {
      complain("ffmpeg is not on PATH; it is needed to write " + options.output +
               " (install ffmpeg, or give --output DIR for PNG frames)");
      return 1;
    }
  } else if (!checkOutputDirectory(final, error)) {
    complain(error);
    return 1;
  }
  if (!makeStagingDirectory(final, error)) {
    complain(error);
    return 1;
  }
  std::atexit(discardOnExit);
  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);
  std::signal(SIGPIPE, SIG_IGN);

  const fs::path audioPath = staging.directory / "audio.wav";
  const fs::path videoPath =
      staging.directory / (final.extension() == ".webm" ? "video.webm" : "video.mkv");
  bool ready = capture.wav.open(audioPath.string(), offline::kSampleRate, error);
  if (ready && options.kind == OutputKind::Frames) {
    const unsigned cores = std::thread::hardware_concurrency();
    capture.frames.start(staging.directory.string(), kWidth, kHeight, cores > 1 ? cores - 1 : 1, releaseWrittenFrame);
  } else if (ready) {
    ready = capture.video.start(ffmpeg, videoPath.string(), kWidth, kHeight, fps, options.scale,
                                options.squarePixels, error);
  }
  if (!ready) {
    complain(error);
    staging.discard();
    return 1;
  }

  capture.progress = ProgressBar(!options.quiet && isatty(STDERR_FILENO) == 1, fps);
  // Not static: a sound failure ends the process through exit(), which must not wait
  // for this thread.
  ShowLength showLength;
  if (capture.endFrame == 0 && !options.quiet) {
    showLength.start(kModulePath, kEndCode);
    capture.showLength = &showLength;
  }
  offline::Settings settings;
  settings.framesPerSecond = fps;
  // The frames with the workers, the one held back and the one being drawn.
  settings.displayBuffers = options.kind == OutputKind::Frames ? capture.frames.framesInFlight() + 2 : 2;
  settings.frameSink = frameSink;
  settings.frameContext = &capture;
  settings.audioSink = audioSink;
  settings.audioContext = &capture;
  offline::configure(settings);
  if (options.vectorCeiling >= 0) processor::capVectorLevel(static_cast<processor::VectorLevel>(options.vectorCeiling));

  const auto began = std::chrono::steady_clock::now();
  const double renderBegan = threadSeconds();
  const int result = runPresentation();
  const double renderCpu = threadSeconds() - renderBegan;
  capture.progress.clear();
  showLength.stop();
  capture.showLength = nullptr;

  bool ok = result == 0 && capture.error.empty();
  if (result != 0) error = "the presentation could not start (see above); nothing was written";
  if (!ok && error.empty()) error = capture.error;
  if (ok && !capture.settleLastFrame(error)) ok = false;
  if (ok && capture.records.empty()) {
    ok = false;
    error = "the show ended before --start; nothing was written";
  }

  std::string line;
  if (options.kind == OutputKind::Frames) {
    const bool framesOk = capture.frames.finish();
    if (ok && !framesOk) ok = false, error = capture.frames.error();
  } else {
    if (ok && !capture.video.finish(line)) ok = false, error = line;
    capture.video.abandon();
  }
  if (!capture.wav.finish(line) && ok) ok = false, error = line;
  if (ok && options.kind == OutputKind::Frames) {
    std::vector<std::uint8_t> png;
    int sheetWidth = 0;
    int sheetHeight = 0;
    const std::vector<std::uint32_t> sheet = capture.sheet.render(sheetWidth, sheetHeight);
    ok = writeText(staging.directory / "timeline.csv", timelineText(), error) &&
         writeText(staging.directory / "frames.csv", framesText(capture.records), error);
    if (ok && !encodePng(sheet.data(), sheetWidth, sheetHeight, png)) ok = false, error = "out of memory";
    if (ok) ok = writeFile((staging.directory / "contact-sheet.png").string(), png, error);
    if (ok) ok = commitDirectory(error);
  } else if (ok) {
    fs::path part = final.parent_path() / ("." + final.filename().string() + ".part" + final.extension().string());
    ok = capture.video.mux(audioPath.string(), part.string(), error);
    std::error_code code;
    if (ok) {
      fs::rename(part, final, code);
      if (code) ok = false, error = "cannot put the video at " + final.string() + ": " + code.message();
    }
    if (!ok) fs::remove(part, code);
  }
  const double totalWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  if (!ok) {
    staging.discard();
    complain(error);
    return interrupted.load() ? 130 : 1;
  }
  if (options.kind == OutputKind::Video) staging.discard();

  const double showSeconds = static_cast<double>(capture.records.size()) / fps;
  const double renderSeconds = renderCpu - capture.sinkSeconds;
  if (capture.wrapped) complain("the music came back to its start without ending the show; stopped there");
  if (!options.quiet) {
    std::fprintf(stderr,
                 "vantrelle-capture: %zu frames (%.2f s of show at %d fps) to %s in %.2f s: rendered at %.0fx, "
                 "written at %.0fx real time\n",
                 capture.records.size(), showSeconds, fps, final.string().c_str(), totalWall,
                 renderSeconds > 0.0 ? showSeconds / renderSeconds : 0.0, totalWall > 0.0 ? showSeconds / totalWall : 0.0);
  }
  return 0;
}
