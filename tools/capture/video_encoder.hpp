// Video output through ffmpeg. H.264 (.mp4, .mkv) is encoded in parallel: the frames
// are cut into chunks of a few seconds, each encoded by its own ffmpeg process into an
// MP4 of its own while the next chunks are filled, and the chunks are joined in order
// when the sound is added. VP9 (.webm) goes through one ffmpeg process. Either way the
// same frames give the same file.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace capture {

// The full path of an executable found on PATH, or an empty string.
std::string findOnPath(const std::string& name);

// The H.264 settings, which --help states. x264 runs one thread an encoder: with more,
// its choices (not its picture) vary from run to run.
struct H264Settings {
  static constexpr const char* kPreset = "veryfast";
  static constexpr int kQuality = 14;           // x264's constant rate factor
  static constexpr int kChunkSeconds = 2;       // of show time, a keyframe at each start
  static constexpr int kThreadsPerEncoder = 1;
  static constexpr std::size_t kMostEncoders = 12;  // one fewer than the cores, at most this
};

class VideoEncoder {
 public:
  VideoEncoder() = default;
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // Starts encoding frames of width x height at fps, each pixel scale x scale, shown at
  // 4:3 unless squarePixels. `videoPath` names the temporary video-only output; H.264
  // chunks are written beside it.
  bool start(const std::string& ffmpeg, const std::string& videoPath, int width, int height, int fps, int scale,
             bool squarePixels, std::string& error);
  // Takes one frame of 0xXXRRGGBB pixels; the top byte goes out as 0. Waits while every
  // encoder is busy and the next chunk is full.
  bool add(const std::uint32_t* pixels, std::string& error);
  // Sends what is left and waits for the video to be written.
  bool finish(std::string& error);
  // Muxes the video with the audio file into `outputPath` (its extension picks the
  // container and the audio codec).
  bool mux(const std::string& audioPath, const std::string& outputPath, std::string& error);
  // Ends every ffmpeg still running and, unless finish() succeeded, removes the chunks
  // (after a failure elsewhere).
  void abandon();

 private:
  struct Chunk {
    int index = 0;
    int frames = 0;
    std::vector<std::uint32_t> pixels;  // frames x the frame's pixels, as sent
  };

  std::vector<std::string> encodeArguments(const std::string& output) const;
  bool sendFrames(int pipe, const std::uint32_t* pixels, std::size_t frames, std::string& error) const;
  void encodeChunks();
  bool queueChunk(std::string& error);
  void stopWorkers();
  void removeChunks();
  std::string chunkPath(int index) const;

  std::string ffmpeg_;
  std::string videoPath_;
  std::string filter_;
  int width_ = 0;
  int height_ = 0;
  int fps_ = 0;
  std::size_t framePixels_ = 0;
  bool chunked_ = false;
  bool finished_ = false;  // every chunk is encoded, waiting for mux()

  // One ffmpeg for the whole video (VP9).
  std::vector<std::uint32_t> frame_;  // the pixels as sent
  int pipe_ = -1;
  pid_t child_ = -1;

  // Chunks (H.264): filled by add() on the caller's thread, encoded by the workers.
  int framesPerChunk_ = 0;
  std::size_t workerCount_ = 0;
  std::unique_ptr<Chunk> filling_;
  int chunksQueued_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Chunk>> waiting_;  // full, not yet taken by a worker
  std::vector<std::unique_ptr<Chunk>> spare_;   // encoded, their storage to be filled again
  std::vector<pid_t> running_;                  // the workers' ffmpeg processes
  std::size_t chunksHeld_ = 0;                  // chunks filled or being encoded
  bool closing_ = false;                        // no more chunks will come
  bool aborting_ = false;                       // stop at once
  std::string workerError_;                     // the first failure of a worker
  std::vector<std::thread> workers_;
};

}  // namespace capture
