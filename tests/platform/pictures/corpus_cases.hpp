// The reader's checked-in corpus, described in code: files the reader must refuse and a
// few it must take. The corpus writer stores them under corpus/, the tests check that
// the stored files still match and that each is read as expected, and the fuzz target
// starts from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CorpusCase {
  std::string name;  // file name under corpus/; "bad_" or "good_" first
  std::vector<std::uint8_t> bytes;
  bool readable;     // true for a picture the reader takes
};

std::vector<CorpusCase> pictureCorpus();
