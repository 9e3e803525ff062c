// The live window and the thread that owns it. The main thread hands over finished
// frames and never waits for the screen; the window thread keeps the newest one and
// shows it: through the window's own surface with our scaler where SDL would draw in
// software, or through SDL's renderer (the GPU scales, the present waits for the
// display's refresh) where the renderer is hardware-accelerated. The window thread
// also takes the window's events: keys and the close button (which end the show),
// a double click (full screen on and off), resizes and the window vanishing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Surface;

// How the window thread presents.
enum class PresentPath {
  Automatic,      // the window surface where SDL's renderer would be software, else the renderer
  WindowSurface,  // our scaler into the window's surface
  Renderer,       // SDL's renderer with vsync
};

// Whether a renderer of this name (SDL's), with SDL's software flag and, for an OpenGL
// renderer, the GL_RENDERER string (or null), draws on the processor.
bool rendererIsSoftware(const char* name, bool softwareFlag, const char* glRenderer);

struct FramePixels {
  std::vector<std::uint32_t> pixels;  // top row first, no gaps
  int width = 0;
  int height = 0;
};

// Three frame buffers passed between one writer and one reader without copies under
// the lock: the writer fills its own, then swaps it with the middle one; the reader
// swaps the middle one with its own when it holds a newer frame.
class FrameExchange {
 public:
  // Makes all three buffers width x height; false if that cannot be allocated.
  bool reserve(int width, int height);
  // Writer side: the buffer to fill, then publish() to hand it over.
  FramePixels& writing() { return slots_[writing_]; }
  void publish();
  // Reader side: true when a newer frame became reading().
  bool takeNewest();
  const FramePixels& reading() const { return slots_[reading_]; }

 private:
  std::mutex mutex_;
  FramePixels slots_[3];
  int writing_ = 0;
  int middle_ = 1;
  int reading_ = 2;
  bool fresh_ = false;
};

class DisplayWindow {
 public:
  DisplayWindow() = default;
  ~DisplayWindow() { close(); }
  DisplayWindow(const DisplayWindow&) = delete;
  DisplayWindow& operator=(const DisplayWindow&) = delete;

  // Starts the window thread and waits until the window is shown (true) or could not
  // be made (false, with the cause on standard error). The window's icon is
  // data/icon.tga where that reads as a picture; without it the window has none.
  bool open(int frameWidth, int frameHeight, PresentPath path);
  // Stops the thread, which destroys the window. A second call does nothing.
  void close();

  void setTitle(const char* text);
  // Hands a copy of the surface to the window thread; returns at once.
  void show(const Surface& surface);
  // A key, the close button or the window's disappearance has ended the show.
  bool endRequested() const { return endRequested_.load(); }

 private:
  void run();
  void wake();

  int frameWidth_ = 0;
  int frameHeight_ = 0;
  PresentPath pathAsked_ = PresentPath::Automatic;
  std::thread thread_;
  FrameExchange frames_;
  std::atomic<bool> endRequested_{false};
  std::atomic<bool> wakePending_{false};
  std::atomic<std::uint32_t> wakeEvent_{0};

  // Shared with the window thread under mutex_.
  std::mutex mutex_;
  std::condition_variable started_;
  enum class Start { Waiting, Shown, Failed } start_ = Start::Waiting;
  bool quit_ = false;
  std::string title_;
  bool titleChanged_ = false;
};

// For tests: the path every window opened from now on is asked to use (Automatic by
// default), and the path the last window that opened took.
void chooseLivePresentPath(PresentPath path);
PresentPath chosenLivePresentPath();
PresentPath lastOpenedPresentPath();
