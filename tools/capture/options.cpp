// Parsing of vantrelle-capture's command line; every bad argument gets a message that
// names it.
#include "tools/capture/options.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace capture {
namespace {

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() > tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool parseWhole(const std::string& text, long low, long high, int& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < low || value > high) return false;
  out = static_cast<int>(value);
  return true;
}

bool parseSeconds(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < 0.0 || value > 1.0e6) return false;
  out = value;
  return true;
}

}  // namespace

const char* usageText() {
  return "usage: vantrelle-capture [options]\n"
         "Runs the presentation at a fixed frame rate on a simulated clock, from the\n"
         "directory that holds data/, and records exactly what it presents with its sound.\n"
         "\n"
         "  --output DIR       frames as DIR/frame-000000.png ..., DIR/audio.wav (48 kHz,\n"
         "                     16-bit stereo), DIR/timeline.csv, DIR/frames.csv and\n"
         "                     DIR/contact-sheet.png (default: ./capture)\n"
         "  --output FILE.mp4  a video (also .mkv or .webm) made by ffmpeg from PATH\n"
         "  --scale N          video only: each pixel N x N, nearest neighbour (default 3)\n"
         "  --square-pixels    video only: keep square pixels instead of showing 4:3\n"
         "  --fps N            frames per second of show time (default 70)\n"
         "  --start S          first frame at S seconds of show time (default 0)\n"
         "  --duration S       capture S seconds (default: to the end of the show)\n"
         "  --quiet            no progress bar and no summary\n"
         "  --help             this text\n"
         "\n"
         "Show time starts with the music. Exit code 0 on success, 1 when the data set or\n"
         "the output fails, 2 on a bad command line.\n"
         "\n"
         "Video encoding: .mp4 and .mkv are H.264 by libx264, preset veryfast, CRF 14,\n"
         "4:2:0 colour. The show is cut into 2-second chunks, each starting on a keyframe,\n"
         "encoded side by side by up to 12 ffmpeg processes (one fewer than the cores,\n"
         "each with one x264 thread, so the file does not depend on the machine) and\n"
         "joined in order. The sound is AAC at 192 kb/s (ffmpeg's fast coder) in .mp4,\n"
         "FLAC in .mkv. .webm is VP9 by libvpx-vp9, CRF 24, in one process, with Opus at\n"
         "160 kb/s.\n";
}

ParseResult parseOptions(int argc, const char* const* argv) {
  ParseResult result;
  Options& options = result.options;
  bool scaleGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasInlineValue = false;
    if (arg.rfind("--", 0) == 0) {
      const auto equals = arg.find('=');
      if (equals != std::string::npos) {
        value = arg.substr(equals + 1);
        arg = arg.substr(0, equals);
        hasInlineValue = true;
      }
    }
    const bool takesValue =
        arg == "--output" || arg == "--fps" || arg == "--start" || arg == "--duration" || arg == "--scale";
    if (takesValue && !hasInlineValue) {
      if (i + 1 >= argc) {
        result.error = "option " + arg + " needs a value";
        return result;
      }
      value = argv[++i];
    } else if (!takesValue && hasInlineValue) {
      result.error = "option " + arg + " takes no value";
      return result;
    }

    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--quiet" || arg == "-q") {
      options.quiet = true;
    } else if (arg == "--square-pixels") {
      options.squarePixels = true;
    } else if (arg == "--output") {
      if (value.empty()) {
        result.error = "--output needs a directory or a .mp4, .mkv or .webm file";
        return result;
      }
      options.output = value;
    } else if (arg == "--fps") {
      if (!parseWhole(value, 1, 1000, options.framesPerSecond)) {
        result.error = "--fps wants a whole number of frames per second from 1 to 1000, not '" + value + "'";
        return result;
      }
    } else if (arg == "--scale") {
      if (!parseWhole(value, 1, 16, options.scale)) {
        result.error = "--scale wants a whole number from 1 to 16, not '" + value + "'";
        return result;
      }
      scaleGiven = true;
    } else if (arg == "--start") {
      if (!parseSeconds(value, options.startSeconds)) {
        result.error = "--start wants seconds of show time (0 or more), not '" + value + "'";
        return result;
      }
    } else if (arg == "--duration") {
      if (!parseSeconds(value, options.durationSeconds) || options.durationSeconds <= 0.0) {
        result.error = "--duration wants a length in seconds above 0, not '" + value + "'";
        return result;
      }
    } else {
      result.error = "unknown argument '" + std::string(argv[i]) + "'";
      return result;
    }
  }

  const std::string_view output = options.output;
  if (endsWith(output, ".mp4") || endsWith(output, ".mkv") || endsWith(output, ".webm")) {
    options.kind = OutputKind::Video;
  } else if (scaleGiven || options.squarePixels) {
    result.error = "--scale and --square-pixels apply to video output (.mp4, .mkv, .webm) only";
    return result;
  }
  if (options.durationSeconds > 0.0 &&
      std::llround(options.durationSeconds * options.framesPerSecond) < 1) {
    result.error = "--duration is shorter than one frame at this frame rate";
    return result;
  }
  return result;
}

}  // namespace capture
