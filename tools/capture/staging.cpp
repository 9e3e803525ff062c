// The staging directory of a capture: made beside the output, locked while the capture
// runs, committed by renames; and the clearing away of what killed captures left.
#include "tools/capture/staging.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace capture {
namespace {

constexpr std::string_view kPartial = ".partial-";
constexpr std::string_view kOld = ".old";
// mkdtemp's six random characters.
constexpr std::size_t kUniqueLength = 6;

// The directory opened and locked, or -1 when it is gone or another process holds it.
int lockDirectory(const fs::path& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &info) != 0 || info.st_nlink == 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether a process holds the directory's lock: a capture that still runs.
bool heldByARunningCapture(const fs::path& directory) {
  std::error_code code;
  if (!fs::is_directory(fs::symlink_status(directory, code))) return false;
  const int fd = lockDirectory(directory);
  if (fd < 0) return fs::exists(directory, code);
  close(fd);
  return false;
}

// What earlier captures into `final` that no longer run left beside it: staging
// directories (removed), an earlier capture moved aside during a commit (put back when
// the new one did not take its place, else removed), and a video being muxed.
void clearStaleStaging(const fs::path& final) {
  fs::path parent = final.parent_path();
  if (parent.empty()) parent = ".";
  const std::string stem = "." + final.filename().string();
  const std::string prefix = stem + std::string(kPartial);
  std::error_code code;
  std::vector<fs::path> staged, movedAside;
  for (fs::directory_iterator it(parent, code), end; !code && it != end; it.increment(code)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::size_t rest = name.size() - prefix.size();
    if (rest == kUniqueLength) staged.push_back(it->path());
    if (rest == kUniqueLength + kOld.size() && name.ends_with(kOld)) movedAside.push_back(it->path());
  }

  bool anyRunning = false;
  for (const fs::path& directory : staged) {
    const int fd = lockDirectory(directory);
    if (fd < 0) {
      anyRunning = anyRunning || fs::exists(directory, code);
      continue;
    }
    // Killed after its commit moved the earlier capture aside, before its own took
    // its place: this one is complete, and it becomes the output.
    fs::path aside = directory;
    aside += kOld;
    if (fs::exists(aside, code) && !fs::exists(final, code)) fs::rename(directory, final, code);
    fs::remove_all(directory, code);
    close(fd);
  }
  for (const fs::path& aside : movedAside) {
    const fs::path staging = aside.parent_path() / aside.stem();
    if (heldByARunningCapture(staging) || heldByARunningCapture(final)) {
      anyRunning = true;
      continue;
    }
    if (!fs::exists(final, code)) fs::rename(aside, final, code);
    fs::remove_all(aside, code);
  }
  if (!anyRunning) {
    // A video muxed into ".NAME.part.CONTAINER" when the capture ended.
    for (fs::directory_iterator it(parent, code), end; !code && it != end; it.increment(code)) {
      std::error_code ignored;
      if (it->path().filename().string().rfind(stem + ".part.", 0) == 0) fs::remove(it->path(), ignored);
    }
  }
}

}  // namespace

bool checkOutputDirectory(const fs::path& final, std::string& error) {
  std::error_code code;
  const auto status = fs::symlink_status(final, code);
  if (code || !fs::exists(status)) return true;
  if (!fs::is_directory(status)) {
    error = final.string() + " exists and is not a directory";
    return false;
  }
  if (fs::is_empty(final, code) || fs::exists(final / "frames.csv", code)) return true;
  error = final.string() + " exists and is not a capture; not replacing it";
  return false;
}

StagedOutput::~StagedOutput() {
  if (lock_ >= 0) close(lock_);
}

bool StagedOutput::begin(const fs::path& final, std::string& error) {
  fs::path parent = final.parent_path();
  if (parent.empty()) parent = ".";
  clearStaleStaging(final);
  const std::string pattern =
      (parent / ("." + final.filename().string() + std::string(kPartial) + std::string(kUniqueLength, 'X'))).string();
  // Another capture clearing away stale staging may take a directory in the moment
  // between its making and its locking; a fresh one is made then.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
      error = "cannot write to " + parent.string() + ": " + std::strerror(errno);
      return false;
    }
    const int fd = lockDirectory(buffer.data());
    if (fd < 0) continue;
    // mkdtemp makes the directory for its owner alone; a capture is an output like any
    // other, so it gets the permissions the umask gives a new directory. Nothing else
    // runs yet that could make a file while the mask is read.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0777 & ~mask) != 0) {
      error = "cannot set the permissions of " + std::string(buffer.data()) + ": " + std::strerror(errno);
      close(fd);
      fs::remove(buffer.data());
      return false;
    }
    lock_ = fd;
    final_ = final;
    directory_ = buffer.data();
    committed_ = false;
    return true;
  }
  error = "cannot lock a staging directory in " + parent.string();
  return false;
}

bool StagedOutput::commitDirectory(std::string& error) {
  std::error_code code;
  fs::path old;
  if (fs::exists(final_, code)) {
    old = directory_;
    old += ".old";
    fs::rename(final_, old, code);
    if (code) {
      error = "cannot replace " + final_.string() + ": " + code.message();
      return false;
    }
  }
  fs::rename(directory_, final_, code);
  if (code) {
    error = "cannot put the capture at " + final_.string() + ": " + code.message();
    if (!old.empty()) fs::rename(old, final_, code);
    return false;
  }
  committed_ = true;
  if (!old.empty()) fs::remove_all(old, code);
  return true;
}

void StagedOutput::discard() {
  if (!pending()) return;
  std::error_code ignored;
  fs::remove_all(directory_, ignored);
  directory_.clear();
}

}  // namespace capture
