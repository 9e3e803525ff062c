// Reads an strace log of open/openat calls and names the files under data/ that the
// traced program tried to open.
#pragma once

#include <fstream>
#include <set>
#include <string>

// With `includeFailed`, attempts that found no file count too (a missing picture the
// program looked for); without it only files that were really opened.
inline std::set<std::string> dataFilesInTrace(const std::string& tracePath, bool includeFailed) {
  std::set<std::string> names;
  std::ifstream trace(tracePath);
  for (std::string line; std::getline(trace, line);) {
    const auto at = line.find("\"data/");
    if (at == std::string::npos) continue;
    if (!includeFailed && line.find("= -1") != std::string::npos) continue;
    const auto end = line.find('"', at + 6);
    names.insert(line.substr(at + 6, end - at - 6));
  }
  return names;
}
