// Text of the capture's CSV tables.
#include "tools/capture/tables.hpp"

#include <cstdio>

namespace capture {

std::string timelineTable(const std::vector<SyncEvent>& events, int sampleRate) {
  std::string text = "seconds,order,row,code\n";
  char line[96];
  for (const SyncEvent& event : events) {
    std::snprintf(line, sizeof line, "%.6f,%u,%u,%u\n", static_cast<double>(event.frame) / sampleRate, event.order,
                  event.row, event.value);
    text += line;
  }
  return text;
}

std::string framesTable(const std::vector<FrameRecord>& records) {
  std::string text = "frame,seconds,code\n";
  char line[96];
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::snprintf(line, sizeof line, "%zu,%.9f,%u\n", i, records[i].seconds, records[i].code);
    text += line;
  }
  return text;
}

}  // namespace capture
