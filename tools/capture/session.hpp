// One capture run: receives every frame and every slice of sound that the offline
// back-end produces, keeps the part of the show that was asked for, hands it to the
// writers (PNG frames or the video, and the WAV file), and at the end writes the
// tables and puts the output in place.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/offline/offline.hpp"
#include "tools/capture/audio_writer.hpp"
#include "tools/capture/contact_sheet.hpp"
#include "tools/capture/frame_writer.hpp"
#include "tools/capture/options.hpp"
#include "tools/capture/progress.hpp"
#include "tools/capture/show_length.hpp"
#include "tools/capture/staging.hpp"
#include "tools/capture/tables.hpp"
#include "tools/capture/video_encoder.hpp"

namespace capture {

// Processor time of the calling thread: the render speed is counted on the one core
// that runs the presentation, whatever else the machine is doing.
double threadSeconds();

class CaptureSession {
 public:
  // `interrupted` is polled once a frame; when it is set the run stops and fails.
  CaptureSession(const Options& options, const std::atomic<bool>& interrupted);
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  // Opens the WAV file and the frame writers, or ffmpeg, in the staging directory.
  bool open(const StagedOutput& staging, const std::string& ffmpeg, std::string& error);
  // Shows progress on standard error, with the time left from `showLength` once known.
  void showProgress(bool enabled, const ShowLength* showLength);
  // The offline back-end's settings that send every frame and sound slice here.
  offline::Settings backEndSettings();

  // After the run: settles the last frame, finishes the writers, and writes the tables
  // and the contact sheet and commits the directory, or muxes the video into place.
  // Only the writers are finished when the presentation did not run or the run failed.
  // False with error set on the first failure.
  bool finish(bool presentationRan, StagedOutput& staging, std::string& error);

  const std::vector<FrameRecord>& records() const { return records_; }
  // The first failure during the run, or empty.
  const std::string& runError() const { return error_; }
  // The run stopped at the end of the song's first play-through, the end code not
  // having come.
  bool playedThrough() const { return playedThrough_; }

 private:
  static void frameSink(void* context, const offline::Frame& frame);
  static void audioSink(void* context, const std::int16_t* interleaved, std::size_t count);
  static void releaseWrittenFrame(void* token);

  void fail(const std::string& line);
  void stop();
  void record(std::uint64_t showIndex, offline::FrameBuffer* buffer, const FrameRecord& entry);
  std::uint64_t expectedFrames() const;
  void releaseHeldFrame();
  void dropHeldFrame();
  void takeFrame(const offline::Frame& frame);
  bool settleLastFrame(std::string& line);
  void takeAudio(const std::int16_t* interleaved, std::size_t count);
  bool writeFrameOutput(StagedOutput& staging, std::string& error);
  bool writeVideoOutput(StagedOutput& staging, std::string& error);

  const Options options_;
  const std::atomic<bool>& interrupted_;
  std::uint64_t startFrame_ = 0;
  std::uint64_t endFrame_ = 0;  // 0: to the end of the show
  std::uint64_t startSample_ = 0;
  std::uint64_t audioSamplesSeen_ = 0;

  FrameWriter frames_;
  VideoEncoder video_;
  AudioWriter wav_;
  std::filesystem::path audioPath_;
  ContactSheet sheet_;
  std::vector<FrameRecord> records_;
  ProgressBar progress_;
  const ShowLength* showLength_ = nullptr;

  std::string error_;
  bool playedThrough_ = false;

  // A pass that presented nothing shows the display's last frame again. It is kept back
  // until the next pass: when the presentation ends on such a pass (the end code draws
  // nothing), the show is over before it and it is not part of the capture.
  bool holding_ = false;
  std::uint64_t heldIndex_ = 0;
  FrameRecord heldRecord_{};
  offline::FrameBuffer* heldBuffer_ = nullptr;  // retained: the display's last frame
  bool stopRequested_ = false;
};

}  // namespace capture
