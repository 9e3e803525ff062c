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

#include "driver/presentation.hpp"
#include "driver/show_manifest.hpp"
#include "platform/offline/offline.hpp"
#include "tools/capture/options.hpp"
#include "tools/capture/session.hpp"
#include "tools/capture/show_length.hpp"
#include "tools/capture/staging.hpp"
#include "tools/capture/video_encoder.hpp"

namespace fs = std::filesystem;
using namespace capture;

namespace {

const std::string kModulePath = std::string(show::kDataDirectory) + "/" + show::kModuleFile;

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

bool dataSetPresent(std::string& error) {
  std::error_code code;
  if (!fs::is_directory(show::kDataDirectory, code)) {
    error = "no data set here: there is no data/ directory in " + fs::current_path(code).string() +
            " (run from the directory that holds data/)";
    return false;
  }
  if (!fs::is_regular_file(kModulePath, code)) {
    error = "no data set here: " + kModulePath + " is missing";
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
  const Options& options = parsed.options;
  if (options.help) {
    std::fputs(usageText(), stdout);
    return 0;
  }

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
  if (options.durationSeconds <= 0.0 && !options.quiet) showLength.start(kModulePath, show::kEndCode);
  session.showProgress(progress, options.durationSeconds <= 0.0 && !options.quiet ? &showLength : nullptr);
  offline::configure(session.backEndSettings());

  const auto began = std::chrono::steady_clock::now();
  const double renderBegan = threadSeconds();
  const int result = runPresentation();
  const double renderCpu = threadSeconds() - renderBegan;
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
  const double renderSeconds = renderCpu - session.sinkSeconds();
  if (session.wrapped()) complain("the music came back to its start without ending the show; stopped there");
  if (!options.quiet) {
    std::fprintf(stderr,
                 "vantrelle-capture: %zu frames (%.2f s of show at %d fps) to %s in %.2f s: rendered at %.0fx, "
                 "written at %.0fx real time\n",
                 session.records().size(), showSeconds, fps, final.string().c_str(), totalWall,
                 renderSeconds > 0.0 ? showSeconds / renderSeconds : 0.0,
                 totalWall > 0.0 ? showSeconds / totalWall : 0.0);
  }
  return 0;
}
