// The look-ahead renderer of the show's length.
#include "tools/capture/show_length.hpp"

#include <vector>

#include "platform/module_engine.hpp"

namespace capture {

void ShowLength::start(const std::string& modulePath, std::uint32_t endCode) {
  thread_ = std::thread([this, modulePath, endCode] {
    ModuleEngine engine;
    if (!engine.loadFile(modulePath.c_str()) || !engine.start(false, ModuleEngine::Mixing::TimingOnly)) return;
    constexpr std::size_t kSlice = 16384;
    std::vector<std::int16_t> audio(2 * kSlice);
    std::vector<SyncEvent> events;
    while (!cancelled_.load() && !engine.finished()) {
      events.clear();
      engine.render(audio.data(), kSlice, events);
      for (const SyncEvent& event : events) {
        if (event.value == endCode) {
          samples_.store(event.frame);
          return;
        }
      }
    }
    if (!cancelled_.load()) samples_.store(engine.position());
  });
}

void ShowLength::stop() {
  cancelled_.store(true);
  if (thread_.joinable()) thread_.join();
}

}  // namespace capture
