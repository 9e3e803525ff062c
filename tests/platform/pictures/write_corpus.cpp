// Writes the reader's corpus files into the directory given as the only argument:
//   picture_corpus_writer tests/platform/pictures/corpus
#include <cstdio>
#include <string>

#include "corpus_cases.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  for (const CorpusCase& c : pictureCorpus()) {
    const std::string path = std::string(argv[1]) + "/" + c.name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || (!c.bytes.empty() && std::fwrite(c.bytes.data(), 1, c.bytes.size(), file) != c.bytes.size())) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      if (file != nullptr) std::fclose(file);
      return 1;
    }
    if (std::fclose(file) != 0) return 1;
  }
  return 0;
}
