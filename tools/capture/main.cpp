// vantrelle-capture: runs the presentation on the offline back-end at a fixed frame
// rate and records what it presents, with its sound, as PNG frames or a video.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "driver/presentation.hpp"
#include "driver/show_manifest.hpp"
#include "platform/offline/offline.hpp"
#include "platform/processor_features.hpp"
#include "tools/capture/batch_thread.hpp"
#include "tools/capture/options.hpp"
#include "tools/capture/session.hpp"
#include "tools/capture/show_length.hpp"
#include "tools/capture/staging.hpp"
#include "tools/capture/video_encoder.hpp"
#include "vantrelle_version.hpp"

namespace fs = std::filesystem;
using namespace capture;

namespace {

std::atomic<bool> interrupted{false};

void onInterrupt(int) { interrupted.store(true); }

void complain(const std::string& line) { std::fprintf(stderr, "vantrelle-capture: %s\n", line.c_str()); }

StagedOutput staging;

// The sound layer may end the process during start-up; leave nothing behind then.
void discardOnExit() {
  if (!staging.pending()) return;
  staging.discard();
  const char* cause = offline::soundError();
  complain(std::string("the music could not be played") + (cause[0] != '\0' ? std::string(": ") + cause : "") +
           "; nothing was written");
}

// The installed data set, found from where the program itself is, so that an
// installed tree works wherever it was moved to.
fs::path installedDataSet() {
  std::error_code code;
  const fs::path program = fs::read_symlink("/proc/self/exe", code);
  if (code) return {};
  return (program.parent_path() / ".." / "share" / "vantrelle" / "data").lexically_normal();
}

// The data set to use: --data, else ./data when there is one, else the installed set.
// Empty, with error set, when there is none.
fs::path findDataSet(const Options& options, std::string& error) {
  std::error_code code;
  if (!options.data.empty()) return options.data;
  if (fs::is_directory(show::kDataDirectory, code)) return show::kDataDirectory;
  const fs::path installed = installedDataSet();
  if (!installed.empty() && fs::is_directory(installed, code)) return installed;
  error = "no data set: there is no data/ directory in " + fs::current_path(code).string() +
          (installed.empty() ? std::string() : " and none installed in " + installed.string()) + " (give --data DIR)";
  return {};
}

bool dataSetPresent(const fs::path& data, const fs::path& modulePath, std::string& error) {
  std::error_code code;
  if (!fs::is_directory(data, code)) {
    error = "no data set in " + data.string() + ": it is not a directory";
    return false;
  }
  const auto module = fs::status(modulePath, code);
  if (fs::is_directory(module)) {
    error = "no data set in " + data.string() + ": " + modulePath.string() + " is a directory, not the music module";
    return false;
  }
  if (!fs::is_regular_file(module)) {
    error = "no data set in " + data.string() + ": " + modulePath.string() + " is missing";
    return false;
  }
  return true;
}

// Frames of the show at the capture's rate: those before the end of the show.
std::uint64_t showFrames(std::uint64_t samples, int fps) {
  return (samples * static_cast<std::uint64_t>(fps) + offline::kSampleRate - 1) / offline::kSampleRate;
}

}  // namespace

int main(int argc, char** argv) {
  const ParseResult parsed = parseOptions(argc, argv);
  if (!parsed.error.empty()) {
    complain(parsed.error);
    std::fputs("Try 'vantrelle-capture --help'.\n", stderr);
    return 2;
  }
  const Options& options = parsed.options;
  if (options.help) {
    std::fputs(usageText(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs("vantrelle-capture " VANTRELLE_VERSION "\n", stdout);
    return 0;
  }

  std::string error;
  const fs::path data = findDataSet(options, error);
  const std::string modulePath = (data / show::kModuleFile).string();
  if (data.empty() || !dataSetPresent(data, modulePath, error)) {
    complain(error);
    return 1;
  }
  // A --start at or past the end of the show is a bad command line, found before any
  // of the show is rendered.
  std::uint64_t showSamples = 0;
  if (options.startSeconds > 0.0) {
    showSamples = ShowLength::measure(modulePath, show::kEndCode);
    if (showSamples > 0 && firstCapturedFrame(options) >= showFrames(showSamples, options.framesPerSecond)) {
      char line[128];
      std::snprintf(line, sizeof line, "--start %g is at or past the end of the show, which lasts %.2f s",
                    options.startSeconds, static_cast<double>(showSamples) / offline::kSampleRate);
      complain(line);
      return 2;
    }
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
  if (!staging.begin(final, error)) {
    complain(error);
    return 1;
  }
  std::atexit(discardOnExit);
  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);
  std::signal(SIGPIPE, SIG_IGN);

  // Static: the back-end's sinks point at it until the process ends.
  static CaptureSession session(options, interrupted);
  if (!session.open(staging, ffmpeg, error)) {
    complain(error);
    staging.discard();
    return 1;
  }
  // Not static: a sound failure ends the process through exit(), which must not wait
  // for this thread.
  ShowLength showLength;
  const bool progress = !options.quiet && isatty(STDERR_FILENO) == 1;
  const bool toTheEnd = options.durationSeconds <= 0.0;
  if (toTheEnd && showSamples > 0) {
    showLength.set(showSamples);
  } else if (toTheEnd && progress) {
    // Only the progress bar's time left needs it; without a bar the thread would take
    // processor time (and, on a shared processor, the render thread's cache) for nothing.
    showLength.start(modulePath, show::kEndCode);
  }
  session.showProgress(progress, toTheEnd && progress ? &showLength : nullptr);
  offline::configure(session.backEndSettings());
  if (options.vectorCeiling >= 0) processor::capVectorLevel(static_cast<processor::VectorLevel>(options.vectorCeiling));

  // The display buffers are made beside the presentation's start-up, so that the render
  // thread does not fault their fresh memory in (a page at a time, dear on a virtual
  // machine) during its first frames.
  std::thread displayBuffers([] {
    markAsBatchWork();
    offline::prepareDisplayBuffers();
  });

  const auto began = std::chrono::steady_clock::now();
  const double renderBegan = threadSeconds();
  const int result = runPresentation(data.string());
  const double renderCpu = threadSeconds() - renderBegan;
  displayBuffers.join();
  showLength.stop();

  const bool ok = session.finish(result == 0, staging, error);
  const double totalWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  if (!ok) {
    staging.discard();
    complain(error);
    return interrupted.load() ? 130 : 1;
  }
  if (options.kind == OutputKind::Video) staging.discard();

  const int fps = options.framesPerSecond;
  const double showSeconds = static_cast<double>(session.records().size()) / fps;
  if (session.playedThrough()) {
    complain("the music played through without the end code " + std::to_string(show::kEndCode) +
             "; stopped at the end of the song");
  }
  if (!options.quiet) {
    std::fprintf(stderr,
                 "vantrelle-capture: %zu frames (%.2f s of show at %d fps) to %s in %.2f s: rendered at %.0fx, "
                 "written at %.0fx real time\n",
                 session.records().size(), showSeconds, fps, final.string().c_str(), totalWall,
                 renderCpu > 0.0 ? showSeconds / renderCpu : 0.0,
                 totalWall > 0.0 ? showSeconds / totalWall : 0.0);
  }
  return 0;
}
