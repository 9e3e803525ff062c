// The staging directory of a capture: made beside the output, committed by renames.
#include "tools/capture/staging.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fs = std::filesystem;

namespace capture {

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

bool StagedOutput::begin(const fs::path& final, std::string& error) {
  fs::path parent = final.parent_path();
  if (parent.empty()) parent = ".";
  std::string pattern = (parent / ("." + final.filename().string() + ".partial-XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    error = "cannot write to " + parent.string() + ": " + std::strerror(errno);
    return false;
  }
  final_ = final;
  directory_ = buffer.data();
  committed_ = false;
  return true;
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
