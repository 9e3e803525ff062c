// Runs ffmpeg as a child process: raw BGR0 frames on its standard input, the codec
// chosen by the output file's extension.
#include "tools/capture/video_encoder.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace capture {
namespace {

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Runs argv; with `input` non-null, gives back the write end of a pipe to its stdin.
bool spawn(const std::vector<std::string>& args, int* input, pid_t& child, std::string& error) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int fds[2] = {-1, -1};
  if (input != nullptr) {
    if (pipe2(fds, O_CLOEXEC) != 0) {
      error = std::string("cannot make a pipe to ffmpeg: ") + std::strerror(errno);
      posix_spawn_file_actions_destroy(&actions);
      return false;
    }
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  const int result = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (input != nullptr) close(fds[0]);
  if (result != 0) {
    if (input != nullptr) close(fds[1]);
    error = "cannot start " + args[0] + ": " + std::strerror(result);
    child = -1;
    return false;
  }
  if (input != nullptr) *input = fds[1];
  return true;
}

bool waitFor(pid_t child, std::string& error, const char* what) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      error = std::string("lost ffmpeg while ") + what;
      return false;
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  error = std::string("ffmpeg failed while ") + what + " (see its messages above)";
  return false;
}

}  // namespace

std::string findOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return {};
  std::string list = path;
  std::size_t begin = 0;
  while (begin <= list.size()) {
    std::size_t end = list.find(':', begin);
    if (end == std::string::npos) end = list.size();
    const std::string directory = end > begin ? list.substr(begin, end - begin) : ".";
    const std::string candidate = directory + "/" + name;
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    begin = end + 1;
  }
  return {};
}

VideoEncoder::~VideoEncoder() { abandon(); }

bool VideoEncoder::start(const std::string& ffmpeg, const std::string& videoPath, int width, int height, int fps,
                         int scale, bool squarePixels, std::string& error) {
  ffmpeg_ = ffmpeg;
  videoPath_ = videoPath;
  frameBytes_ = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  frame_.assign(frameBytes_ / 4, 0u);
  // Nearest-neighbour scaling keeps the pixels sharp; a 5:6 pixel aspect shows the
  // 320 x 200 picture at 4:3, as the screens of its time did, without uneven rows.
  std::string filter = "scale=" + std::to_string(width * scale) + ":" + std::to_string(height * scale) +
                       ":flags=neighbor,setsar=" + (squarePixels ? "1" : "5/6");
  std::vector<std::string> args = {ffmpeg, "-hide_banner", "-loglevel", "error", "-f", "rawvideo",
                                   "-pix_fmt", "bgr0", "-video_size",
                                   std::to_string(width) + "x" + std::to_string(height), "-framerate",
                                   std::to_string(fps), "-i", "pipe:0", "-vf", filter};
  if (endsWith(videoPath, ".webm")) {
    for (const char* arg : {"-c:v", "libvpx-vp9", "-crf", "24", "-b:v", "0", "-row-mt", "1", "-deadline", "good",
                            "-cpu-used", "4", "-pix_fmt", "yuv420p"}) {
      args.emplace_back(arg);
    }
  } else {
    for (const char* arg : {"-c:v", "libx264", "-preset", "medium", "-crf", "16", "-pix_fmt", "yuv420p"}) {
      args.emplace_back(arg);
    }
  }
  args.emplace_back("-y");
  args.push_back(videoPath);
  return spawn(args, &pipe_, child_, error);
}

bool VideoEncoder::add(const std::uint32_t* pixels, std::string& error) {
  for (std::size_t i = 0; i < frame_.size(); ++i) frame_[i] = pixels[i] & 0x00FFFFFFu;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame_.data());
  std::size_t done = 0;
  while (done < frameBytes_) {
    const ssize_t written = write(pipe_, bytes + done, frameBytes_ - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      error = std::string("ffmpeg stopped taking frames: ") + std::strerror(errno);
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

bool VideoEncoder::finish(std::string& error) {
  if (pipe_ >= 0) close(pipe_);
  pipe_ = -1;
  if (child_ < 0) return false;
  const pid_t child = child_;
  child_ = -1;
  return waitFor(child, error, "encoding the frames");
}

bool VideoEncoder::mux(const std::string& audioPath, const std::string& outputPath, std::string& error) {
  std::vector<std::string> args = {ffmpeg_, "-hide_banner", "-loglevel", "error", "-i", videoPath_, "-i",
                                   audioPath, "-map", "0:v", "-map", "1:a", "-c:v", "copy"};
  if (endsWith(outputPath, ".webm")) {
    for (const char* arg : {"-c:a", "libopus", "-b:a", "160k"}) args.emplace_back(arg);
  } else if (endsWith(outputPath, ".mkv")) {
    for (const char* arg : {"-c:a", "flac"}) args.emplace_back(arg);
  } else {
    for (const char* arg : {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart"}) args.emplace_back(arg);
  }
  args.emplace_back("-y");
  args.push_back(outputPath);
  pid_t child = -1;
  if (!spawn(args, nullptr, child, error)) return false;
  return waitFor(child, error, "adding the sound");
}

void VideoEncoder::abandon() {
  if (pipe_ >= 0) close(pipe_);
  pipe_ = -1;
  if (child_ > 0) {
    kill(child_, SIGTERM);
    int status = 0;
    waitpid(child_, &status, 0);
  }
  child_ = -1;
}

}  // namespace capture
