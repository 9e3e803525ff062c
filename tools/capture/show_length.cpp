// The look-ahead renderer of the show's length.
#include "tools/capture/show_length.hpp"

#include <vector>

#include "platform/module_engine.hpp"
#include "tools/capture/batch_thread.hpp"

namespace capture {

std::uint64_t ShowLength::measure(const std::string& modulePath, std::uint32_t endCode,
                                  const std::atomic<bool>* cancelled) {
  ModuleEngine engine;
  if (!engine.loadFile(modulePath.c_str()) || !engine.start(false, ModuleEngine::Mixing::TimingOnly)) return 0;
  constexpr std::size_t kSlice = 16384;
  std::vector<std::int16_t> audio(2 * kSlice);
  std::vector<SyncEvent> events;
  while (!engine.finished()) {
    if (cancelled != nullptr && cancelled->load()) return 0;
    events.clear();
    engine.render(audio.data(), kSlice, events);
    for (const SyncEvent& event : events) {
      if (event.value == endCode) return event.frame;
    }
  }
  return engine.position();
}

void ShowLength::start(const std::string& modulePath, std::uint32_t endCode) {
  thread_ = std::thread([this, modulePath, endCode] {
    markAsBatchWork();
    const std::uint64_t samples = measure(modulePath, endCode, &cancelled_);
    if (!cancelled_.load()) samples_.store(samples);
  });
}

void ShowLength::stop() {
  cancelled_.store(true);
  if (thread_.joinable()) thread_.join();
}

}  // namespace capture
