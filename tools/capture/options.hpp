// Command line of vantrelle-capture: what to capture and where to put it.
#pragma once

#include <cstdint>
#include <string>

namespace capture {

enum class OutputKind { Frames, Video };

struct Options {
  std::string data;  // the data set's directory; empty: ./data, else the installed one
  std::string output = "capture";
  OutputKind kind = OutputKind::Frames;
  std::string container;  // for a video: "mp4", "mkv" or "webm", whatever case the name has
  int framesPerSecond = 70;
  double startSeconds = 0.0;
  double durationSeconds = -1.0;  // below 0: to the end of the show
  int scale = 3;
  bool squarePixels = false;
  // The widest vector versions the inner loops may use; every level draws the same
  // pictures, so this only chooses which code draws them (to compare them).
  int vectorCeiling = -1;  // a processor::VectorLevel, or -1: what the processor has
  bool quiet = false;
  bool help = false;
  bool version = false;
};

struct ParseResult {
  Options options;
  std::string error;  // empty when the command line is good
};

ParseResult parseOptions(int argc, const char* const* argv);

// The index of the first frame captured: the first at or after --start.
std::uint64_t firstCapturedFrame(const Options& options);
const char* usageText();

}  // namespace capture
