// Runs the real program in a scratch directory with a broken or incomplete data set and
// checks what the user sees (standard output, exit code) and, through strace, which
// data files it opened before it gave up.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "driver/show_manifest.hpp"
#include "tests/driver/startup/data_file_trace.hpp"
#include "tests/support/scratch_directory.hpp"

namespace fs = std::filesystem;

namespace {

// An uncompressed 32-bit picture, rows top-down.
std::vector<unsigned char> picture(int width, int height) {
  std::vector<unsigned char> bytes(18, 0);
  bytes[2] = 2;  // uncompressed true colour
  bytes[12] = static_cast<unsigned char>(width & 0xFF);
  bytes[13] = static_cast<unsigned char>(width >> 8);
  bytes[14] = static_cast<unsigned char>(height & 0xFF);
  bytes[15] = static_cast<unsigned char>(height >> 8);
  bytes[16] = 32;               // bits per pixel
  bytes[17] = 0x20 | 0x10 | 8;  // top-down, 8 attribute bits
  for (int i = 0; i < width * height * 4; ++i) bytes.push_back(static_cast<unsigned char>(i * 13));
  return bytes;
}

std::vector<unsigned char> tinyPicture() { return picture(2, 2); }

// Each picture of the size its scenes need: the tunnel's map and the two pictures copied
// over the whole frame; the others may be any size.
std::vector<unsigned char> fittingPicture(const std::string& file) {
  if (file == "newmap.tga") return picture(256, 256);
  if (file == "tramnesk.tga" || file == "fellum.tga") return picture(320, 200);
  return tinyPicture();
}

struct ProgramRun {
  int exitCode = -1;
  std::string standardOutput;
  std::string standardError;
  std::set<std::string> openedDataFiles;  // names under data/, in any order
};

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_files::scratchDirectory() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    for (const show::PictureFile& file : show::kPictures) writeFile(file.file, fittingPicture(file.file));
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
    const fs::path errors = dir_ / "stderr.txt";
    std::string command = "cd '" + dir_.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER";
    if (!videoDriver.empty()) command += " SDL_VIDEODRIVER=" + videoDriver;
    command += " SDL_AUDIODRIVER=dummy strace -f -qq -e trace=open,openat -o '" + trace.string() + "' '" +
               std::string(VANTRELLE_BINARY) + "' > '" + output.string() + "' 2> '" + errors.string() + "'";
    const int status = std::system(command.c_str());
    ProgramRun result;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    std::ifstream outputFile(output);
    result.standardOutput.assign(std::istreambuf_iterator<char>(outputFile), std::istreambuf_iterator<char>());
    std::ifstream errorFile(errors);
    result.standardError.assign(std::istreambuf_iterator<char>(errorFile), std::istreambuf_iterator<char>());
    result.openedDataFiles = dataFilesInTrace(trace.string(), true);
    // The window's icon is the console's own, looked for once a display is there; it
    // is not one of the show's pictures.
    result.openedDataFiles.erase("icon.tga");
    return result;
  }

  static std::set<std::string> picturesUpTo(std::size_t last) {
    std::set<std::string> names;
    for (std::size_t i = 0; i <= last; ++i) names.insert(show::kPictures[i].file);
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
    const std::string name = show::kPictures[c.index].file;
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

// Standard output keeps its one line; standard error names the file and says why.
TEST_F(StartupTest, APictureThatCannotBeUsedIsNamedOnStandardErrorWithTheReason) {
  struct Case {
    std::size_t index;
    std::vector<unsigned char> bytes;  // the file's contents; empty: no file
    bool directory;                    // a directory in the file's place
    std::string line;                  // on standard error
  };
  std::vector<unsigned char> runLengthCoded = tinyPicture();
  runLengthCoded[2] = 10;
  const std::vector<unsigned char> whole = tinyPicture();
  const Case cases[] = {
      {4, {}, false, "vantrelle: data/g.tga: missing"},
      {5, {}, true, "vantrelle: data/l.tga: unreadable: Is a directory"},
      {6, runLengthCoded, false,
       "vantrelle: data/i.tga: not an uncompressed TGA picture of a supported type: run-length coded (type 10)"},
      {7, std::vector<unsigned char>(whole.begin(), whole.end() - 3), false,
       "vantrelle: data/m.tga: cut short: 31 bytes, where its header describes 34"},
      {0, tinyPicture(), false, "vantrelle: data/newmap.tga: 2 x 2 pixels, but the tunnel needs 256 x 256"},
      {3, picture(320, 201), false,
       "vantrelle: data/tramnesk.tga: 320 x 201 pixels, but it is copied over the whole 320 x 200 frame, so it "
       "must be 320 wide and at most 200 high"},
      {18, picture(256, 200), false,
       "vantrelle: data/fellum.tga: 256 x 200 pixels, but it is copied over the whole 320 x 200 frame, so it "
       "must be 320 wide and at most 200 high"},
  };
  for (const Case& c : cases) {
    SetUp();
    const std::string name = std::string(show::kPictures[c.index].file);
    SCOPED_TRACE(name);
    removeFile(name);
    if (c.directory) {
      fs::create_directory(dir_ / "data" / name);
    } else if (!c.bytes.empty()) {
      writeFile(name, c.bytes);
    }
    const ProgramRun result = run("dummy");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.standardOutput, "could not convert image\n");
    EXPECT_NE(result.standardError.find(c.line + "\n"), std::string::npos) << result.standardError;
    EXPECT_EQ(result.openedDataFiles, picturesUpTo(c.index));
  }
}

TEST_F(StartupTest, AMissingModuleEndsTheRunWithCodeOneAndNoMessage) {
  const ProgramRun result = run("dummy");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.standardOutput, "");
  std::set<std::string> expected = picturesUpTo(kPictureCount - 1);
  expected.insert(show::kModuleFile);
  EXPECT_EQ(result.openedDataFiles, expected);
}

}  // namespace
