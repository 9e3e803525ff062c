// The sound library's live back-end: the module engine plays through an SDL audio
// device (or, where there is none or SDL's driver does not keep time, a silent device
// that consumes audio at real-time speed on a thread of its own), and a delivery
// thread calls the sync callback when each synchronisation command's row becomes
// audible.
// Depends on: SDL2 >= 2.0 (audio devices), the module engine (libopenmpt >= 0.5), C++
// threads, libasound when present (only to quieten it); platform/sound.hpp.
//
// Three threads meet here. The main thread makes the ten calls. The render thread
// (SDL's audio thread, or the silent device's) renders a buffer, works out when its
// first frame will be heard, and queues the buffer's synchronisation events with the
// moment each becomes audible. The delivery thread sleeps until the next such moment
// and calls the callback. Locks: renderMutex_ guards the playback the render thread
// uses; queueMutex_ the event queue; deliveryMutex_ is held while the callback runs,
// so that stopping a module can wait out a callback in flight.
#include <SDL.h>
#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/live/sound_devices.hpp"
#include "platform/module_engine.hpp"
#include "platform/sound.hpp"

struct MusicModuleState {
  ModuleEngine engine;
};

struct MusicPlaybackState {
  MusicModuleState* module = nullptr;
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBufferFrames = 512;  // about 10.7 ms at 48 kHz

Clock::duration framesToDuration(std::uint64_t frames) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(
      static_cast<std::int64_t>(frames * 1000000000ull / static_cast<std::uint64_t>(ModuleEngine::kSampleRate))));
}

void report(const std::string& cause) { std::fprintf(stderr, "sound: %s\n", cause.c_str()); }

struct PendingSync {
  Clock::time_point audibleAt;
  std::uint64_t generation;
  std::uint32_t value;
  std::uint32_t order;
  std::uint32_t row;
};

class LiveSound {
 public:
  int init();
  int close();
  MusicModule loadModule(const char* path);
  MusicPlayback playModule(MusicModule module, int loop);
  int startBackgroundPlay();
  int setSyncCallback(MusicPlayback playback, MusicSyncCallback callback);
  int stopBackgroundPlay();
  int stopModule(MusicPlayback playback);
  int freeModule(MusicModule module);

 private:
  // When the silent device's buffers are heard: from `start`, one buffer period each.
  struct SilentSchedule {
    Clock::time_point start;
    std::uint64_t buffers = 0;
    Clock::time_point nextBuffer() const { return start + framesToDuration(buffers * kBufferFrames); }
  };

  static void sdlAudioCallback(void* self, Uint8* stream, int bytes);
  // Renders the next buffer of the playing module, heard from firstFrameAudible on, and
  // queues its synchronisation values; renderMutex_ must be held.
  void renderBufferLocked(std::int16_t* out, std::size_t frames, Clock::time_point firstFrameAudible);
  void renderSilentBuffer(SilentSchedule& schedule);
  void silentDeviceLoop();
  void deliveryLoop();
  bool openSdlDevice();
  void discardPendingSyncs();
  bool knownModule(MusicModule module) const;

  bool open_ = false;
  bool sdlAudioStarted_ = false;
  SDL_AudioDeviceID device_ = 0;
  Clock::duration deviceHolds_{};  // audio queued ahead of the buffer being rendered
  std::vector<std::unique_ptr<MusicModuleState>> modules_;
  std::unique_ptr<MusicPlaybackState> playback_;  // owned here; handed out as a handle

  // Shared with the render thread (renderMutex_).
  std::mutex renderMutex_;
  MusicPlaybackState* rendering_ = nullptr;
  bool running_ = false;
  std::vector<SyncEvent> rendered_;
  std::vector<std::int16_t> scratch_;

  // Shared with the delivery thread (queueMutex_).
  std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::deque<PendingSync> queue_;
  bool quitting_ = false;
  std::atomic<std::uint64_t> generation_{0};

  std::mutex deliveryMutex_;
  std::atomic<MusicSyncCallback> callback_{nullptr};
  std::thread deliveryThread_;

  // The silent device.
  std::thread silentThread_;
  std::mutex silentMutex_;
  std::condition_variable silentWake_;
  bool silentStop_ = false;
};

// Never destroyed: a process may exit while the library is open (a failing call
// elsewhere), and its threads must not meet destroyed state or a joinable std::thread.
LiveSound& sound() {
  static LiveSound* const instance = new LiveSound;
  return *instance;
}

// The audio subsystem's share of SDL; the last part of SDL to go takes SDL's own state
// with it (its D-Bus connection among others), which would otherwise outlive the run.
void quitSdlAudio() {
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// ALSA's library writes its own complaints to standard error (no card, no "default"
// device: a screenful on a machine without sound) while SDL looks for a device. SDL
// opens the same library later and finds the handler set; it stays loaded for that.
void quietAlsa() {
  static const bool quietened = [] {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return false;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    const auto setHandler = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    return setHandler != nullptr && setHandler(&ignoreAlsaMessage) == 0;
  }();
  (void)quietened;
}

// SDL's drivers that play into nothing do not keep time: the music would drift from
// the clock that moves the effects. Only tests of the SDL device itself let them play.
bool driverKeepsTime(const char* driver) {
  return driver == nullptr || (std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "disk") != 0);
}

std::atomic<bool> untimedDriversAllowed{false};

bool LiveSound::openSdlDevice() {
  quietAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    report(std::string("no audio device (") + SDL_GetError() + "); the music plays silently");
    return false;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  if (!driverKeepsTime(driver) && !untimedDriversAllowed.load()) {
    // Asked for by name, so the silent device that replaces it says nothing, except
    // that the disk driver's file is not written.
    if (std::strcmp(driver, "disk") == 0) report("SDL's disk driver does not keep time; the music plays silently");
    quitSdlAudio();
    return false;
  }
  sdlAudioStarted_ = true;
  SDL_AudioSpec want{};
  want.freq = ModuleEngine::kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = ModuleEngine::kChannels;
  want.samples = kBufferFrames;
  want.callback = &LiveSound::sdlAudioCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    report(std::string("no audio device (") + SDL_GetError() + "); the music plays silently");
    quitSdlAudio();
    sdlAudioStarted_ = false;
    return false;
  }
  // When SDL asks for a buffer the device still holds about one buffer it has not
  // played yet; the drivers that play into nothing hold nothing. The device is paused
  // until init() has set this, and SDL's device lock orders it before the first
  // callback.
  deviceHolds_ = driverKeepsTime(driver) ? framesToDuration(have.samples) : Clock::duration::zero();
  return true;
}

int LiveSound::init() {
  if (open_) {
    report("already initialised");
    return 0;
  }
  try {
    {
      std::lock_guard<std::mutex> lock(renderMutex_);
      rendered_.reserve(64);
      scratch_.assign(2 * kBufferFrames, 0);
      rendering_ = nullptr;
      running_ = false;
    }
    {
      std::lock_guard<std::mutex> lock(queueMutex_);
      queue_.clear();
      quitting_ = false;
    }
    callback_.store(nullptr);
    deliveryThread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "sync delivery");
      deliveryLoop();
    });
    if (openSdlDevice()) {
      SDL_PauseAudioDevice(device_, 0);
    } else {
      {
        std::lock_guard<std::mutex> lock(silentMutex_);
        silentStop_ = false;
      }
      silentThread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "silent device");
        silentDeviceLoop();
      });
    }
  } catch (const std::exception& e) {
    // Thread creation is the only thing that can fail here.
    report(std::string("cannot start the player threads: ") + e.what());
    if (deliveryThread_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(queueMutex_);
        quitting_ = true;
      }
      queueChanged_.notify_all();
      deliveryThread_.join();
    }
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (sdlAudioStarted_) quitSdlAudio();
    sdlAudioStarted_ = false;
    return 0;
  }
  open_ = true;
  return 1;
}

int LiveSound::close() {
  if (!open_) return 0;
  open_ = false;
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);  // returns once SDL's audio thread has stopped
    device_ = 0;
  }
  if (silentThread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(silentMutex_);
      silentStop_ = true;
    }
    silentWake_.notify_all();
    silentThread_.join();
  }
  if (sdlAudioStarted_) {
    quitSdlAudio();
    sdlAudioStarted_ = false;
  }
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.clear();
    generation_.fetch_add(1);
    quitting_ = true;
  }
  queueChanged_.notify_all();
  deliveryThread_.join();
  callback_.store(nullptr);
  rendering_ = nullptr;
  running_ = false;
  playback_.reset();
  modules_.clear();
  return 1;
}

bool LiveSound::knownModule(MusicModule module) const {
  return module != nullptr &&
         std::any_of(modules_.begin(), modules_.end(), [module](const auto& m) { return m.get() == module; });
}

MusicModule LiveSound::loadModule(const char* path) {
  if (!open_) {
    report("cannot load a module: not initialised");
    return nullptr;
  }
  try {
    auto module = std::make_unique<MusicModuleState>();
    if (!module->engine.loadFile(path)) {
      report("cannot load the module: " + module->engine.error());
      return nullptr;
    }
    modules_.push_back(std::move(module));
    return modules_.back().get();
  } catch (const std::exception& e) {
    report(std::string("cannot load a module: ") + e.what());
  }
  return nullptr;
}

MusicPlayback LiveSound::playModule(MusicModule module, int loop) {
  if (!open_) {
    report("cannot play a module: not initialised");
    return nullptr;
  }
  if (!knownModule(module)) {
    report("cannot play a module that is not loaded");
    return nullptr;
  }
  if (playback_) {
    report("cannot play a module: another is playing");
    return nullptr;
  }
  try {
    auto playback = std::make_unique<MusicPlaybackState>();
    playback->module = module;
    if (!module->engine.start(loop != 0)) {
      report("cannot play the module: " + module->engine.error());
      return nullptr;
    }
    playback_ = std::move(playback);
  } catch (const std::exception& e) {
    report(std::string("cannot play a module: ") + e.what());
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(renderMutex_);
  rendering_ = playback_.get();
  return playback_.get();
}

int LiveSound::startBackgroundPlay() {
  if (!open_) return 0;
  std::lock_guard<std::mutex> lock(renderMutex_);
  running_ = true;
  return 1;
}

int LiveSound::stopBackgroundPlay() {
  if (!open_) return 0;
  std::lock_guard<std::mutex> lock(renderMutex_);
  running_ = false;
  return 1;
}

int LiveSound::setSyncCallback(MusicPlayback playback, MusicSyncCallback callback) {
  if (!open_ || playback == nullptr || playback != playback_.get()) return 0;
  callback_.store(callback);
  return 1;
}

void LiveSound::discardPendingSyncs() {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.clear();
    generation_.fetch_add(1);
  }
  // A callback already under way finishes before this returns; later ones see the
  // new generation and are dropped.
  std::lock_guard<std::mutex> waitForCallback(deliveryMutex_);
}

int LiveSound::stopModule(MusicPlayback playback) {
  if (!open_) {
    report("cannot stop a module: not initialised");
    return 0;
  }
  if (playback == nullptr || playback != playback_.get()) {
    report("cannot stop a module that is not playing");
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(renderMutex_);
    rendering_ = nullptr;
  }
  callback_.store(nullptr);
  discardPendingSyncs();
  playback_.reset();
  return 1;
}

int LiveSound::freeModule(MusicModule module) {
  if (!open_) {
    report("cannot free a module: not initialised");
    return 0;
  }
  if (!knownModule(module)) {
    report("cannot free a module that is not loaded");
    return 0;
  }
  if (playback_ && playback_->module == module) {
    report("cannot free a module that is playing");
    return 0;
  }
  modules_.erase(std::find_if(modules_.begin(), modules_.end(), [module](const auto& m) { return m.get() == module; }));
  return 1;
}

void LiveSound::renderBufferLocked(std::int16_t* out, std::size_t frames, Clock::time_point firstFrameAudible) {
  if (rendering_ == nullptr || !running_) {
    std::fill(out, out + ModuleEngine::kChannels * frames, std::int16_t{0});
    return;
  }
  ModuleEngine& engine = rendering_->module->engine;
  const std::uint64_t firstFrame = engine.position();
  rendered_.clear();
  engine.render(out, frames, rendered_);
  if (rendered_.empty()) return;
  const std::uint64_t generation = generation_.load();
  {
    std::lock_guard<std::mutex> queueLock(queueMutex_);
    for (const SyncEvent& e : rendered_) {
      const std::uint64_t offset = e.frame >= firstFrame ? e.frame - firstFrame : 0;
      queue_.push_back({firstFrameAudible + framesToDuration(offset), generation, e.value, e.order, e.row});
    }
  }
  queueChanged_.notify_all();
}

void LiveSound::sdlAudioCallback(void* self, Uint8* stream, int bytes) {
  auto* sound = static_cast<LiveSound*>(self);
  const std::size_t frames = static_cast<std::size_t>(bytes) / (sizeof(std::int16_t) * ModuleEngine::kChannels);
  // SDL asks for the buffer that follows the audio the device still holds.
  std::lock_guard<std::mutex> lock(sound->renderMutex_);
  sound->renderBufferLocked(reinterpret_cast<std::int16_t*>(stream), frames, Clock::now() + sound->deviceHolds_);
}

// A device whose thread was not run for a while (a loaded machine) and is more than a
// buffer behind its schedule does not race through the buffers it missed: that would
// mark the music it renders now as heard at moments already past, a module started
// during the stall as started before it, and deliver synchronisation values early.
// Like a sound card after an underrun it goes on from now, and the music is heard
// that much later. The clock is read under the render lock, after any start of the
// module that this buffer plays, so no buffer is heard more than one buffer period
// before it is rendered, nor a module's first before the module started.
void LiveSound::renderSilentBuffer(SilentSchedule& schedule) {
  std::lock_guard<std::mutex> lock(renderMutex_);
  const Clock::time_point now = Clock::now();
  if (now - schedule.nextBuffer() > framesToDuration(kBufferFrames)) schedule = {now, 0};
  renderBufferLocked(scratch_.data(), kBufferFrames, schedule.nextBuffer());
  ++schedule.buffers;
}

void LiveSound::silentDeviceLoop() {
  // Consumes one buffer per buffer period, on a schedule counted from its start so that
  // the pace does not drift with the time rendering takes.
  SilentSchedule schedule{Clock::now(), 0};
  std::unique_lock<std::mutex> lock(silentMutex_);
  while (!silentStop_) {
    lock.unlock();
    renderSilentBuffer(schedule);
    lock.lock();
    silentWake_.wait_until(lock, schedule.nextBuffer(), [this] { return silentStop_; });
  }
}

void LiveSound::deliveryLoop() {
  std::unique_lock<std::mutex> lock(queueMutex_);
  while (true) {
    if (quitting_) return;
    if (queue_.empty()) {
      queueChanged_.wait(lock);
      continue;
    }
    const Clock::time_point due = queue_.front().audibleAt;
    if (Clock::now() < due) {
      queueChanged_.wait_until(lock, due);
      continue;
    }
    const PendingSync sync = queue_.front();
    queue_.pop_front();
    lock.unlock();
    {
      std::lock_guard<std::mutex> delivering(deliveryMutex_);
      const MusicSyncCallback callback = callback_.load();
      if (callback != nullptr && sync.generation == generation_.load()) callback(sync.value, sync.order, sync.row);
    }
    lock.lock();
  }
}

}  // namespace

void allowUntimedAudioDrivers(bool allowed) { untimedDriversAllowed.store(allowed); }

int MIDASconfig() { return 1; }
int MIDASinit() { return sound().init(); }
MusicModule MIDASloadModule(const char* path) { return sound().loadModule(path); }
MusicPlayback MIDASplayModule(MusicModule module, int loop) { return sound().playModule(module, loop); }
// The poll rate is not used: the audio device, not a timer, drives rendering.
int MIDASstartBackgroundPlay(int) { return sound().startBackgroundPlay(); }
int MIDASsetMusicSyncCallback(MusicPlayback playback, MusicSyncCallback callback) {
  return sound().setSyncCallback(playback, callback);
}
int MIDASstopBackgroundPlay() { return sound().stopBackgroundPlay(); }
int MIDASstopModule(MusicPlayback playback) { return sound().stopModule(playback); }
int MIDASfreeModule(MusicModule module) { return sound().freeModule(module); }
int MIDASclose() { return sound().close(); }
