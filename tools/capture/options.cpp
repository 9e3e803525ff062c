// Parsing of vantrelle-capture's command line; every bad argument gets a message that
// names it.
#include "tools/capture/options.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace capture {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits only: no sign, no spaces, no base prefix.
bool plainWhole(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), isDigit); }

// Digits with at most one decimal point among them: no sign, exponent, spaces or words.
bool plainDecimal(std::string_view text) {
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) return plainWhole(text);
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = text.substr(point + 1);
  return (!whole.empty() || !fraction.empty()) && std::all_of(whole.begin(), whole.end(), isDigit) &&
         std::all_of(fraction.begin(), fraction.end(), isDigit);
}

// The extension of a file name, lower case, without its dot; empty when it has none.
std::string extensionOf(const std::string& output) {
  const std::size_t slash = output.find_last_of('/');
  const std::size_t dot = output.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == output.size()) return "";
  std::string extension = output.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// The containers the capture writes, and others that a name may mean as a video but
// that it does not write: those are refused rather than taken for a directory name.
constexpr std::string_view kVideoContainers[] = {"mp4", "mkv", "webm"};
constexpr std::string_view kOtherVideoContainers[] = {"avi", "mov", "m4v", "mpg", "mpeg", "ts",  "m2ts", "flv",
                                                      "wmv", "asf", "ogv", "ogg", "gif",  "3gp", "mxf",  "vob"};

bool parseWhole(const std::string& text, long low, long high, int& out) {
  if (!plainWhole(text)) return false;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < low || value > high) return false;
  out = static_cast<int>(value);
  return true;
}

bool parseSeconds(const std::string& text, double& out) {
  if (!plainDecimal(text)) return false;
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
         "Runs the presentation at a fixed frame rate on a simulated clock and records\n"
         "exactly what it presents, with its sound.\n"
         "\n"
         "  --data DIR         the data set: the pictures and the music (default: ./data\n"
         "                     when the working directory has one, else the installed set,\n"
         "                     ../share/vantrelle/data from the program's own directory)\n"
         "  --output DIR       frames as DIR/frame-000000.png ..., DIR/audio.wav (48 kHz,\n"
         "                     16-bit stereo), DIR/timeline.csv, DIR/frames.csv and\n"
         "                     DIR/contact-sheet.png (default: ./capture)\n"
         "  --output FILE.mp4  a video (also .mkv or .webm, in any case) made by ffmpeg\n"
         "                     from PATH\n"
         "  --scale N          video only: each pixel N x N, nearest neighbour (default 3)\n"
         "  --square-pixels    video only: keep square pixels instead of showing 4:3\n"
         "  --fps N            frames per second of show time (default 70; see below)\n"
         "  --start S          first frame at S seconds of show time (default 0)\n"
         "  --duration S       capture S seconds (default: to the end of the show)\n"
         "  --vectors LEVEL    the widest vector versions the inner loops may use:\n"
         "                     baseline, avx2 or avx512 (default: what the processor has)\n"
         "  --quiet            no progress bar and no summary\n"
         "  --help             this text\n"
         "  --version          the version of vantrelle-capture\n"
         "\n"
         "Show time counts from the start of the music: --start, --duration and the\n"
         "seconds columns of timeline.csv and frames.csv all count it. The show ends\n"
         "with its end code, or else at the end of the song's first play-through.\n"
         "\n"
         "The flares and the feedback trails move one step for every frame drawn, so at\n"
         "any --fps other than 70 they move faster or slower than in the show. For a site\n"
         "that plays at most 60 frames a second, capture at 70 and convert the video\n"
         "(for example ffmpeg -i show.mp4 -r 60 show-60.mp4): frames are dropped, and\n"
         "the motion keeps its speed.\n"
         "\n"
         "Video encoding: .mp4 and .mkv are H.264 by libx264, preset veryfast, CRF 14,\n"
         "4:2:0 colour. The show is cut into 2-second chunks, each starting on a keyframe,\n"
         "encoded side by side by up to 12 ffmpeg processes (one fewer than the cores,\n"
         "each with one x264 thread, so the file does not depend on the machine) and\n"
         "joined in order. The sound is AAC at 192 kb/s (ffmpeg's fast coder) in .mp4,\n"
         "FLAC in .mkv. .webm is VP9 by libvpx-vp9, CRF 24, in one process, with Opus at\n"
         "160 kb/s.\n"
         "\n"
         "Exit code 0 on success, 1 when the data set or the output fails, 2 on a bad\n"
         "command line.\n";
}

std::uint64_t firstCapturedFrame(const Options& options) {
  return static_cast<std::uint64_t>(std::ceil(options.startSeconds * options.framesPerSecond - 1e-9));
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
    const bool takesValue = arg == "--data" || arg == "--output" || arg == "--fps" || arg == "--start" ||
                            arg == "--duration" || arg == "--scale" || arg == "--vectors";
    if (takesValue && !hasInlineValue) {
      if (i + 1 >= argc) {
        result.error = "option " + arg + " needs a value";
        return result;
      }
      // The next option is not a value: "--output --duration 0.5" lacks the output.
      if (std::string_view(argv[i + 1]).rfind("--", 0) == 0) {
        result.error = "option " + arg + " needs a value, not the option " + argv[i + 1] + " (write " + arg +
                       "=VALUE for a value that starts with --)";
        return result;
      }
      value = argv[++i];
    } else if (!takesValue && hasInlineValue) {
      result.error = "option " + arg + " takes no value";
      return result;
    }

    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--quiet" || arg == "-q") {
      options.quiet = true;
    } else if (arg == "--square-pixels") {
      options.squarePixels = true;
    } else if (arg == "--data") {
      if (value.empty()) {
        result.error = "--data needs the directory of a data set";
        return result;
      }
      options.data = value;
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
    } else if (arg == "--vectors") {
      if (value == "baseline") {
        options.vectorCeiling = 0;
      } else if (value == "avx2") {
        options.vectorCeiling = 1;
      } else if (value == "avx512") {
        options.vectorCeiling = 2;
      } else {
        result.error = "--vectors wants baseline, avx2 or avx512, not '" + value + "'";
        return result;
      }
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

  const std::string extension = extensionOf(options.output);
  if (std::find(std::begin(kVideoContainers), std::end(kVideoContainers), extension) != std::end(kVideoContainers)) {
    options.kind = OutputKind::Video;
    options.container = extension;
  } else if (std::find(std::begin(kOtherVideoContainers), std::end(kOtherVideoContainers), extension) !=
             std::end(kOtherVideoContainers)) {
    result.error = "--output " + options.output + ": a video can be .mp4, .mkv or .webm, not ." + extension +
                   " (or give a directory for PNG frames)";
    return result;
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
