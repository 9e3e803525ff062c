// Where tests write their files: a directory of the test process's own under TEST_TMPDIR
// or TMPDIR (/tmp without either), made on first use and removed when the process ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace test_files {

class ProcessScratch {
 public:
  ProcessScratch() {
    const std::string pattern = ::testing::TempDir() + "vantrelle-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) != nullptr) path_ = name.data();
  }
  ~ProcessScratch() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ProcessScratch(const ProcessScratch&) = delete;
  ProcessScratch& operator=(const ProcessScratch&) = delete;

  // Empty when the directory could not be made; every write into it then fails.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline const std::filesystem::path& scratchDirectory() {
  static const ProcessScratch scratch;
  return scratch.path();
}

// A path in the scratch directory. CTest runs each test case in a process of its own,
// several at once, and each process has a directory of its own, so names need not
// differ between processes.
inline std::string scratchPath(const std::string& name) { return (scratchDirectory() / name).string(); }

}  // namespace test_files
