// Video output through ffmpeg: frames are piped in as raw pixels and encoded to a
// temporary video-only file; finishing muxes it with the audio into the final file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

// The full path of an executable found on PATH, or an empty string.
std::string findOnPath(const std::string& name);

class VideoEncoder {
 public:
  VideoEncoder() = default;
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // Starts ffmpeg for frames of width x height at fps, each pixel scale x scale, shown
  // at 4:3 unless squarePixels. `videoPath` is the temporary video-only file.
  bool start(const std::string& ffmpeg, const std::string& videoPath, int width, int height, int fps, int scale,
             bool squarePixels, std::string& error);
  // Sends one frame of 0xXXRRGGBB pixels; the top byte goes out as 0.
  bool add(const std::uint32_t* pixels, std::string& error);
  // Closes the pipe and waits for the video to be written.
  bool finish(std::string& error);
  // Muxes the video with the audio file into `outputPath` (its extension picks the
  // container and the audio codec).
  bool mux(const std::string& audioPath, const std::string& outputPath, std::string& error);
  // Ends ffmpeg if it is still running (after a failure elsewhere).
  void abandon();

 private:
  std::string ffmpeg_;
  std::string videoPath_;
  std::size_t frameBytes_ = 0;
  std::vector<std::uint32_t> frame_;  // the pixels as sent
  int pipe_ = -1;
  pid_t child_ = -1;
};

}  // namespace capture
