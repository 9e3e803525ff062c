// Runs ffmpeg as child processes: raw BGR0 frames on their standard input, the codec
// chosen by the output file's extension; H.264 in chunks encoded side by side.
#include "tools/capture/video_encoder.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "tools/capture/batch_thread.hpp"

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

VideoEncoder::~VideoEncoder() {
  abandon();
  removeChunks();
}

bool VideoEncoder::start(const std::string& ffmpeg, const std::string& videoPath, int width, int height, int fps,
                         int scale, bool squarePixels, std::string& error) {
  ffmpeg_ = ffmpeg;
  videoPath_ = videoPath;
  width_ = width;
  height_ = height;
  fps_ = fps;
  framePixels_ = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Nearest-neighbour scaling keeps the pixels sharp; a 5:6 pixel aspect shows the
  // 320 x 200 picture at 4:3, as the screens of its time did, without uneven rows.
  filter_ = "scale=" + std::to_string(width * scale) + ":" + std::to_string(height * scale) +
            ":flags=neighbor,setsar=" + (squarePixels ? "1" : "5/6");
  chunked_ = !endsWith(videoPath, ".webm");
  if (!chunked_) {
    frame_.assign(framePixels_, 0u);
    return spawn(encodeArguments(videoPath), &pipe_, child_, error);
  }
  framesPerChunk_ = std::max(1, fps * H264Settings::kChunkSeconds);
  // Each encoder keeps about one core busy; every chunk in flight holds its frames in
  // memory (36 MB for 2 s at 70 frames a second).
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  workerCount_ = std::clamp<std::size_t>(cores - 1, 1, H264Settings::kMostEncoders);
  for (std::size_t i = 0; i < workerCount_; ++i) workers_.emplace_back([this] { encodeChunks(); });
  return true;
}

std::vector<std::string> VideoEncoder::encodeArguments(const std::string& output) const {
  std::vector<std::string> args = {ffmpeg_,     "-hide_banner", "-loglevel", "error", "-f", "rawvideo",
                                   "-pix_fmt",  "bgr0",         "-video_size",
                                   std::to_string(width_) + "x" + std::to_string(height_), "-framerate",
                                   std::to_string(fps_), "-i", "pipe:0", "-vf", filter_};
  if (!chunked_) {
    for (const char* arg : {"-c:v", "libvpx-vp9", "-crf", "24", "-b:v", "0", "-row-mt", "1", "-deadline", "good",
                            "-cpu-used", "4", "-pix_fmt", "yuv420p"}) {
      args.emplace_back(arg);
    }
  } else {
    for (const char* arg : {"-c:v", "libx264", "-preset", H264Settings::kPreset, "-pix_fmt", "yuv420p"}) {
      args.emplace_back(arg);
    }
    for (const std::string& arg : {std::string("-crf"), std::to_string(H264Settings::kQuality), std::string("-threads"),
                                   std::to_string(H264Settings::kThreadsPerEncoder)}) {
      args.push_back(arg);
    }
  }
  args.emplace_back("-y");
  args.push_back(output);
  return args;
}

std::string VideoEncoder::chunkPath(int index) const {
  char number[16];
  std::snprintf(number, sizeof number, "%06d", index);
  return videoPath_ + ".chunk-" + number + ".mp4";
}

bool VideoEncoder::sendFrames(int pipe, const std::uint32_t* pixels, std::size_t frames, std::string& error) const {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels);
  const std::size_t total = frames * framePixels_ * sizeof(std::uint32_t);
  std::size_t done = 0;
  while (done < total) {
    const ssize_t written = write(pipe, bytes + done, total - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      error = std::string("ffmpeg stopped taking frames: ") + std::strerror(errno);
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

bool VideoEncoder::add(const std::uint32_t* pixels, std::string& error) {
  if (!chunked_) {
    for (std::size_t i = 0; i < frame_.size(); ++i) frame_[i] = pixels[i] & 0x00FFFFFFu;
    return sendFrames(pipe_, frame_.data(), 1, error);
  }
  if (!filling_) {
    std::unique_lock<std::mutex> lock(mutex_);
    // One chunk filling while every worker encodes one: wait for a worker to finish.
    changed_.wait(lock, [this] { return aborting_ || chunksHeld_ < workerCount_ + 1; });
    if (aborting_) {
      error = workerError_.empty() ? "the video encoders were stopped" : workerError_;
      return false;
    }
    ++chunksHeld_;
    if (!spare_.empty()) {
      filling_ = std::move(spare_.back());
      spare_.pop_back();
    } else {
      lock.unlock();
      filling_ = std::make_unique<Chunk>();
      filling_->pixels.resize(framePixels_ * static_cast<std::size_t>(framesPerChunk_));
    }
    filling_->index = chunksQueued_;
    filling_->frames = 0;
  }
  std::uint32_t* out = filling_->pixels.data() + static_cast<std::size_t>(filling_->frames) * framePixels_;
  for (std::size_t i = 0; i < framePixels_; ++i) out[i] = pixels[i] & 0x00FFFFFFu;
  if (++filling_->frames == framesPerChunk_) return queueChunk(error);
  return true;
}

bool VideoEncoder::queueChunk(std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (aborting_) {
    error = workerError_.empty() ? "the video encoders were stopped" : workerError_;
    return false;
  }
  ++chunksQueued_;
  waiting_.push_back(std::move(filling_));
  changed_.notify_all();
  return true;
}

void VideoEncoder::encodeChunks() {
  // The ffmpeg processes started here take the same policy.
  markAsBatchWork();
  for (;;) {
    std::unique_ptr<Chunk> chunk;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return aborting_ || closing_ || !waiting_.empty(); });
      if (aborting_ || waiting_.empty()) return;
      chunk = std::move(waiting_.front());
      waiting_.pop_front();
    }
    std::string error;
    int pipe = -1;
    pid_t child = -1;
    bool ok = spawn(encodeArguments(chunkPath(chunk->index)), &pipe, child, error);
    if (ok) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        running_.push_back(child);
        if (aborting_) kill(child, SIGTERM);
      }
      ok = sendFrames(pipe, chunk->pixels.data(), static_cast<std::size_t>(chunk->frames), error);
      close(pipe);
      const bool finished = waitFor(child, error, "encoding the frames");
      ok = ok && finished;
      std::lock_guard<std::mutex> lock(mutex_);
      running_.erase(std::find(running_.begin(), running_.end(), child));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ok && !aborting_) {
      workerError_ = error;
      aborting_ = true;
      for (const pid_t other : running_) kill(other, SIGTERM);
    }
    spare_.push_back(std::move(chunk));
    --chunksHeld_;
    changed_.notify_all();
  }
}

void VideoEncoder::stopWorkers() {
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

bool VideoEncoder::finish(std::string& error) {
  if (!chunked_) {
    if (pipe_ >= 0) close(pipe_);
    pipe_ = -1;
    if (child_ < 0) return false;
    const pid_t child = child_;
    child_ = -1;
    return waitFor(child, error, "encoding the frames");
  }
  if (filling_ && filling_->frames > 0 && !queueChunk(error)) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    changed_.notify_all();
  }
  stopWorkers();
  if (!workerError_.empty()) {
    error = workerError_;
    return false;
  }
  if (chunksQueued_ == 0) {
    error = "no frames reached the video";
    return false;
  }
  finished_ = true;
  return true;
}

bool VideoEncoder::mux(const std::string& audioPath, const std::string& outputPath, std::string& error) {
  std::vector<std::string> args = {ffmpeg_, "-hide_banner", "-loglevel", "error"};
  const std::string listPath = videoPath_ + ".chunks.txt";
  if (chunked_) {
    // The chunks one after another, each starting where the one before it ends. They
    // lie beside the list, which is where the names in it are looked up.
    std::ofstream list(listPath, std::ios::trunc);
    list << "ffconcat version 1.0\n";
    for (int i = 0; i < chunksQueued_; ++i) {
      const std::string path = chunkPath(i);
      std::string quoted;
      for (const char c : path.substr(path.find_last_of('/') + 1)) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      }
      list << "file '" << quoted << "'\n";
    }
    list.close();
    if (!list) {
      error = "cannot write the list of video chunks at " + listPath;
      return false;
    }
    for (const char* arg : {"-f", "concat", "-safe", "0"}) args.emplace_back(arg);
    args.push_back("-i");
    args.push_back(listPath);
  } else {
    args.push_back("-i");
    args.push_back(videoPath_);
  }
  for (const char* arg : {"-i"}) args.emplace_back(arg);
  args.push_back(audioPath);
  for (const char* arg : {"-map", "0:v", "-map", "1:a", "-c:v", "copy"}) args.emplace_back(arg);
  if (endsWith(outputPath, ".webm")) {
    for (const char* arg : {"-c:a", "libopus", "-b:a", "160k"}) args.emplace_back(arg);
  } else if (endsWith(outputPath, ".mkv")) {
    for (const char* arg : {"-c:a", "flac"}) args.emplace_back(arg);
  } else {
    // The fast coder takes a third of the default one's time, on the one thread left at
    // the end, and measures the same signal-to-noise ratio at this rate.
    for (const char* arg : {"-c:a", "aac", "-aac_coder", "fast", "-b:a", "192k", "-movflags", "+faststart"}) {
      args.emplace_back(arg);
    }
  }
  // Without the random identifiers some containers carry, the same show gives the same file.
  for (const char* arg : {"-fflags", "+bitexact", "-y"}) args.emplace_back(arg);
  args.push_back(outputPath);
  pid_t child = -1;
  bool ok = spawn(args, nullptr, child, error) && waitFor(child, error, "adding the sound");
  if (chunked_) {
    removeChunks();
    std::remove(listPath.c_str());
    chunksQueued_ = 0;
  }
  return ok;
}

void VideoEncoder::removeChunks() {
  for (int i = 0; i < chunksQueued_; ++i) std::remove(chunkPath(i).c_str());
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
  if (!chunked_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    aborting_ = true;
    for (const pid_t child : running_) kill(child, SIGTERM);
    changed_.notify_all();
  }
  stopWorkers();
  // Finished chunks wait for mux().
  if (!finished_) removeChunks();
}

}  // namespace capture
