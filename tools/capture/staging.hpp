// Where a capture is written until it is complete, and how it is put in place: a
// temporary directory beside the output, renamed over it only when everything is
// written, so that the output is always a whole capture or absent.
//
// The capture holds a lock on its staging directory for as long as it runs. The
// operating system lets go of it when the process ends, however it ends, so a later
// capture into the same place can tell the staging left by a capture that was killed
// from one that is still running, and clears away only the former.
#pragma once

#include <filesystem>
#include <string>

namespace capture {

// A directory output may replace an earlier capture (one that holds frames.csv) or an
// empty directory, never anything else. True when `final` may be written.
bool checkOutputDirectory(const std::filesystem::path& final, std::string& error);

class StagedOutput {
 public:
  StagedOutput() = default;
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // Clears away what captures into `final` that are no longer running left behind,
  // then makes and locks the staging directory ".NAME.partial-XXXXXX" beside it, with
  // the permissions the umask gives any new directory.
  bool begin(const std::filesystem::path& final, std::string& error);
  // Puts the staging directory in place of `final`; an earlier capture there is
  // removed only once the new one stands.
  bool commitDirectory(std::string& error);
  // Removes the staging directory unless it was committed.
  void discard();

  const std::filesystem::path& final() const { return final_; }
  const std::filesystem::path& directory() const { return directory_; }
  bool pending() const { return !committed_ && !directory_.empty(); }

 private:
  std::filesystem::path final_;
  std::filesystem::path directory_;
  int lock_ = -1;  // the open staging directory, locked
  bool committed_ = false;
};

}  // namespace capture
