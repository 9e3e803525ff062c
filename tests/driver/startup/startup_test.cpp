// Runs the real program in a scratch directory with a broken or incomplete data set and
// checks what the user sees (standard output, exit code) and, through strace, which
// data files it opened before it gave up.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/driver/startup/data_file_trace.hpp"

namespace fs = std::filesystem;

namespace {

const std::array<const char*, 27> kPictures = {
    "newmap", "flare", "vemlor", "tramnesk", "g", "l", "i", "m", "t", "a", "x", "tonk", "tonkvale", "zq",
    "vindrel", "murrik", "pessin", "yarth", "fellum", "cadrip", "lumbo", "skarrow", "ninquo", "jx", "wembil",
    "taf", "orlimet"};

// A 2 x 2 uncompressed 32-bit picture, rows top-down.
std::vector<unsigned char> tinyPicture() {
  std::vector<unsigned char> bytes(18, 0);
  bytes[2] = 2;                 // uncompressed true colour
  bytes[12] = 2;                // width
  bytes[14] = 2;                // height
  bytes[16] = 32;               // bits per pixel
  bytes[17] = 0x20 | 0x10 | 8;  // top-down, 8 attribute bits
  for (int i = 0; i < 16; ++i) bytes.push_back(static_cast<unsigned char>(i * 13));
  return bytes;
}

struct ProgramRun {
  int exitCode = -1;
  std::string standardOutput;
  std::set<std::string> openedDataFiles;  // names under data/, in any order
};

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vantrelle-startup-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    for (const char* name : kPictures) writeFile(std::string(name) + ".tga", tinyPicture());
  }
  void TearDown() override { fs::remove_all(dir_); }

  void writeFile(const std::string& name, const std::vector<unsigned char>& bytes) {
    std::ofstream out(dir_ / "data" / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void removeFile(const std::string& name) { fs::remove(dir_ / "data" / name); }

  // Runs the program under strace with the given video driver ("" leaves it unset)
  // and no display.
  ProgramRun run(const std::string& videoDriver) {
    const fs::path trace = dir_ / "trace.txt";
    const fs::path output = dir_ / "stdout.txt";
    std::string command = "cd '" + dir_.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER";
    if (!videoDriver.empty()) command += " SDL_VIDEODRIVER=" + videoDriver;
    command += " SDL_AUDIODRIVER=dummy strace -f -qq -e trace=open,openat -o '" + trace.string() + "' '" +
               std::string(VANTRELLE_BINARY) + "' > '" + output.string() + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    ProgramRun result;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    std::ifstream outputFile(output);
    result.standardOutput.assign(std::istreambuf_iterator<char>(outputFile), std::istreambuf_iterator<char>());
    result.openedDataFiles = dataFilesInTrace(trace.string(), true);
    // The window's icon is the console's own, looked for once a display is there; it
    // is not one of the show's pictures.
    result.openedDataFiles.erase("icon.tga");
    return result;
  }

  static std::set<std::string> picturesUpTo(std::size_t last) {
    std::set<std::string> names;
    for (std::size_t i = 0; i <= last; ++i) names.insert(std::string(kPictures[i]) + ".tga");
    return names;
  }

  fs::path dir_;
};

TEST_F(StartupTest, WithoutADisplayTheConsoleFailsBeforeAnyPictureIsOpened) {
  for (const std::string driver : {"", "no-such-driver"}) {
    SCOPED_TRACE("SDL_VIDEODRIVER=" + driver);
    const ProgramRun result = run(driver);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "could not initialize ptc\n");
    EXPECT_TRUE(result.openedDataFiles.empty());
  }
}

TEST_F(StartupTest, ABadPictureStopsLoadingThereAndTheMusicNeverStarts) {
  struct Case {
    std::size_t index;
    bool truncate;  // else the file is missing
  };
  for (const Case c : {Case{0, false}, Case{4, true}, Case{26, false}, Case{18, true}}) {
    SetUp();
    const std::string name = std::string(kPictures[c.index]) + ".tga";
    SCOPED_TRACE(name + (c.truncate ? " truncated" : " missing"));
    if (c.truncate) {
      const std::vector<unsigned char> whole = tinyPicture();
      writeFile(name, std::vector<unsigned char>(whole.begin(), whole.end() - 3));
    } else {
      removeFile(name);
    }
    const ProgramRun result = run("dummy");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "could not convert image\n");
    EXPECT_EQ(result.openedDataFiles, picturesUpTo(c.index));
  }
}

TEST_F(StartupTest, AMissingModuleEndsTheRunWithCodeOneAndNoMessage) {
  const ProgramRun result = run("dummy");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.standardOutput, "");
  std::set<std::string> expected = picturesUpTo(kPictures.size() - 1);
  expected.insert("tqx_.xm");
  EXPECT_EQ(result.openedDataFiles, expected);
}

}  // namespace
