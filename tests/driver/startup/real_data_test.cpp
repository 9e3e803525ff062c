// The real program on the generated data set under SDL's dummy drivers: it loads every
// picture, opens the module, and is still showing scenes a few seconds in.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/driver/startup/data_file_trace.hpp"
#include "tests/support/scratch_directory.hpp"

namespace fs = std::filesystem;

TEST(RealDataSet, TheProgramLoadsEverythingStartsTheMusicAndKeepsRunning) {
  const fs::path work = test_files::scratchDirectory() / "real-data";
  fs::create_directories(work);
  const fs::path trace = work / "trace.txt";
  const fs::path output = work / "stdout.txt";
  // timeout ends the run with its own code 124: the show had not ended by itself.
  const std::string command = std::string("cd '") + SHOW_DATA_DIR +
                              "' && env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -s INT 6 strace -f -qq "
                              "-e trace=open,openat -o '" + trace.string() + "' '" + VANTRELLE_BINARY + "' > '" +
                              output.string() + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 124);

  std::ifstream outputFile(output);
  const std::string said{std::istreambuf_iterator<char>(outputFile), std::istreambuf_iterator<char>()};
  EXPECT_EQ(said, "");

  // Every picture and the module; the window icon beside them is the window's, which
  // a back-end without one leaves unread.
  std::set<std::string> opened = dataFilesInTrace(trace.string(), false);
  opened.erase("icon.tga");
  std::set<std::string> expected;
  for (const auto& entry : fs::directory_iterator(fs::path(SHOW_DATA_DIR) / "data")) {
    if (entry.path().filename() != "icon.tga") expected.insert(entry.path().filename().string());
  }
  EXPECT_EQ(expected.size(), 28u);
  EXPECT_EQ(opened, expected);
  fs::remove_all(work);
}
