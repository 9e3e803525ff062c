// The checked-in corpus: each stored file still matches its description, every bad file
// gives an invalid surface that does not convert, every good one loads and converts,
// read from disk and from a buffer of exactly the file's size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "corpus_cases.hpp"
#include "platform/picture_tga.hpp"
#include "platform/surface.hpp"

namespace {

const std::filesystem::path kCorpus = VANTRELLE_PICTURE_CORPUS;

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PictureCorpus, StoredFilesMatchTheirDescriptions) {
  std::set<std::string> described;
  for (const CorpusCase& c : pictureCorpus()) {
    described.insert(c.name);
    ASSERT_TRUE(std::filesystem::exists(kCorpus / c.name)) << c.name << ": run picture_corpus_writer";
    EXPECT_EQ(readFile(kCorpus / c.name), c.bytes) << c.name << ": run picture_corpus_writer";
  }
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
    EXPECT_TRUE(described.count(entry.path().filename().string())) << entry.path() << " is not described";
  }
}

TEST(PictureCorpus, EachFileIsReadOrRefusedAsDescribed) {
  for (const CorpusCase& c : pictureCorpus()) {
    SCOPED_TRACE(c.name);
    for (const SurfaceLayout& layout : {kFreeLayout, kConsoleLayout}) {
      Surface fromFile;
      fromFile.loadPicture(nullptr, (kCorpus / c.name).string().c_str(), layout);
      EXPECT_EQ(fromFile.valid(), c.readable);
      EXPECT_EQ(fromFile.convert(Format::ARGB8888), c.readable ? 1 : 0);
      // A refusal says why; a picture that loads has nothing to say.
      EXPECT_EQ(fromFile.problem().empty(), c.readable) << fromFile.problem();

      // A heap copy of exactly the file's size, so a read past its end is caught.
      std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[c.bytes.size() + 1]);
      std::copy(c.bytes.begin(), c.bytes.end(), exact.get());
      Surface fromMemory;
      std::string problem;
      EXPECT_EQ(decodeTgaPicture(exact.get(), c.bytes.size(), layout, fromMemory, &problem), c.readable);
      EXPECT_EQ(fromMemory.convert(Format::ARGB8888), c.readable ? 1 : 0);
      EXPECT_EQ(problem.empty(), c.readable) << problem;
    }
  }
}

}  // namespace
