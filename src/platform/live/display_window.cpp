// The window thread: SDL's video side lives entirely on it, from initialisation to the
// window's destruction, so that presenting (which with vsync waits for the display's
// refresh) never holds up the main thread's passes. It sleeps in SDL's event wait;
// a new frame, a new caption or the order to close wakes it with an event of its own.
// Depends on: SDL2 >= 2.0.12 (SDL_SetTextureScaleMode), Xlib where SDL runs on X11;
// platform/surface.hpp, live/scaler.hpp.
#include "platform/live/display_window.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/live/scaler.hpp"
#include "platform/surface.hpp"

namespace {

// The frame was shown on 4:3 screens, so its pixels are 1.2 times as tall as wide.
constexpr int kAspectWidth = 4;
constexpr int kAspectHeight = 3;
// Share of the usable desktop the first window may take.
constexpr double kDesktopShare = 0.9;

std::atomic<PresentPath> chosenPath{PresentPath::Automatic};
std::atomic<PresentPath> lastOpenedPath{PresentPath::Automatic};

void reportSdlError(const char* what) { std::fprintf(stderr, "vantrelle: %s: %s\n", what, SDL_GetError()); }

bool contains(const char* text, const char* part) { return text != nullptr && std::strstr(text, part) != nullptr; }

// SDL falls back to its window-less drivers when no display is reachable. A show that
// runs invisibly is no show, so those drivers count only when they were asked for by
// name (tests and CI ask for "dummy").
bool windowlessDriver(const char* driver) {
  return driver != nullptr && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

bool windowlessDriverNotRequested() {
  const char* current = SDL_GetCurrentVideoDriver();
  if (current == nullptr) return true;
  if (!windowlessDriver(current)) return false;
  return !contains(SDL_GetHint(SDL_HINT_VIDEODRIVER), current);
}

// The largest whole multiple of the 4:3 picture that fits comfortably on the desktop.
void initialWindowSize(int frameWidth, int& windowWidth, int& windowHeight) {
  const int aspectWidth = frameWidth;
  const int aspectHeight = frameWidth * kAspectHeight / kAspectWidth;
  int factor = 1;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    const int byWidth = static_cast<int>(usable.w * kDesktopShare) / aspectWidth;
    const int byHeight = static_cast<int>(usable.h * kDesktopShare) / aspectHeight;
    factor = std::max(1, std::min(byWidth, byHeight));
  }
  windowWidth = aspectWidth * factor;
  windowHeight = aspectHeight * factor;
}

// ---- The window vanishing under us -----------------------------------------------
//
// Without a window manager, another client can destroy the window outright (xdotool
// windowclose). The next request on it then fails with BadWindow or BadDrawable, and
// Xlib's default handler would end the process. Errors about the guarded window are
// taken as its disappearance instead; all others go to the handler that was there.
#if defined(SDL_VIDEO_DRIVER_X11)
std::atomic<unsigned long> guardedWindow{0};
std::atomic<bool> guardedWindowVanished{false};
XErrorHandler previousErrorHandler = nullptr;

int onXError(Display* display, XErrorEvent* error) {
  const unsigned long window = guardedWindow.load();
  if (window != 0 && error->resourceid == window &&
      (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    guardedWindowVanished.store(true);
    return 0;
  }
  return previousErrorHandler != nullptr ? previousErrorHandler(display, error) : 0;
}

void installXErrorHandler() {
  static const bool installed = [] {
    previousErrorHandler = XSetErrorHandler(onXError);
    return true;
  }();
  (void)installed;
}

unsigned long x11WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return 0;
  return static_cast<unsigned long>(info.info.x11.window);
}

bool isDestroyOf(const SDL_SysWMmsg* message, unsigned long window) {
  return message != nullptr && message->subsystem == SDL_SYSWM_X11 && window != 0 &&
         message->msg.x11.event.type == DestroyNotify && message->msg.x11.event.xdestroywindow.window == window;
}
#else
void installXErrorHandler() {}
unsigned long x11WindowOf(SDL_Window*) { return 0; }
bool isDestroyOf(const SDL_SysWMmsg*, unsigned long) { return false; }
#endif

bool windowVanished() {
#if defined(SDL_VIDEO_DRIVER_X11)
  return guardedWindowVanished.load();
#else
  return false;
#endif
}

void guardWindow(unsigned long window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  guardedWindowVanished.store(false);
  guardedWindow.store(window);
#else
  (void)window;
#endif
}

// ---- Choosing how to present --------------------------------------------------------

using GlGetString = const unsigned char* (*)(unsigned int);
constexpr unsigned int kGlRenderer = 0x1F01;

// Asks SDL for the renderer it would give a window, on a hidden window of its own.
PresentPath probePresentPath() {
  if (windowlessDriver(SDL_GetCurrentVideoDriver())) return PresentPath::WindowSurface;
  SDL_Window* probe = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_HIDDEN);
  if (probe == nullptr) return PresentPath::WindowSurface;
  PresentPath path = PresentPath::WindowSurface;
  SDL_Renderer* renderer = SDL_CreateRenderer(probe, -1, SDL_RENDERER_ACCELERATED);
  if (renderer != nullptr) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
      const char* glRenderer = nullptr;
      if (info.name != nullptr && std::strncmp(info.name, "opengl", 6) == 0 && SDL_GL_GetCurrentContext() != nullptr) {
        const auto getString = reinterpret_cast<GlGetString>(SDL_GL_GetProcAddress("glGetString"));
        if (getString != nullptr) glRenderer = reinterpret_cast<const char*>(getString(kGlRenderer));
      }
      if (!rendererIsSoftware(info.name, (info.flags & SDL_RENDERER_SOFTWARE) != 0, glRenderer)) {
        path = PresentPath::Renderer;
      }
    }
    SDL_DestroyRenderer(renderer);
  }
  SDL_DestroyWindow(probe);
  return path;
}

// ---- Presenting ----------------------------------------------------------------------

// Everything the window thread holds while the window is open.
struct WindowSession {
  SDL_Window* window = nullptr;
  unsigned long x11Window = 0;
  PresentPath path = PresentPath::WindowSurface;
  bool gone = false;        // destroyed from outside: nothing more is drawn
  bool fullScreen = false;

  // Window surface path.
  ScalePlan plan;
  SDL_Surface* planned = nullptr;     // the window surface the plan was made for
  SDL_Surface* staging = nullptr;     // ARGB8888 picture for a window surface of another format
  bool wholeSurfaceDirty = true;      // the bars need drawing and sending too

  // Renderer path.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frame = nullptr;       // the frame, pixel for pixel
  SDL_Texture* enlarged = nullptr;    // the frame blown up by a whole factor, nearest
  int frameWidth = 0;
  int frameHeight = 0;
  int enlargedFactor = 0;

  void destroy() {
    if (staging != nullptr) SDL_FreeSurface(staging);
    if (enlarged != nullptr) SDL_DestroyTexture(enlarged);
    if (frame != nullptr) SDL_DestroyTexture(frame);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    *this = WindowSession{};
  }
};

bool directlyDrawable(const SDL_PixelFormat* format) {
  return format->BytesPerPixel == 4 && format->Rmask == 0x00FF0000u && format->Gmask == 0x0000FF00u &&
         format->Bmask == 0x000000FFu;
}

void presentThroughSurface(WindowSession& session, const FramePixels& frame) {
  SDL_Surface* surface = SDL_GetWindowSurface(session.window);
  if (surface == nullptr) return;
  if (surface != session.planned || session.plan.outputWidth != surface->w || session.plan.outputHeight != surface->h ||
      session.plan.sourceWidth != frame.width || session.plan.sourceHeight != frame.height) {
    session.planned = nullptr;
    if (session.staging != nullptr) SDL_FreeSurface(session.staging);
    session.staging = nullptr;
    if (!session.plan.prepare(frame.width, frame.height, surface->w, surface->h)) return;
    if (!directlyDrawable(surface->format)) {
      session.staging = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
      if (session.staging == nullptr) return;
      SDL_FillRect(session.staging, nullptr, 0);
    }
    session.planned = surface;
    session.wholeSurfaceDirty = true;
  }
  SDL_Surface* target = session.staging != nullptr ? session.staging : surface;
  if (session.wholeSurfaceDirty && target == surface) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
  scaleFrame(session.plan, frame.pixels.data(), frame.width * 4, static_cast<std::uint32_t*>(target->pixels), target->pitch);
  if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
  if (target != surface) SDL_BlitSurface(target, nullptr, surface, nullptr);
  const SDL_Rect picture{session.plan.pictureLeft, session.plan.pictureTop, session.plan.pictureWidth,
                         session.plan.pictureHeight};
  const SDL_Rect whole{0, 0, surface->w, surface->h};
  SDL_UpdateWindowSurfaceRects(session.window, session.wholeSurfaceDirty ? &whole : &picture, 1);
  session.wholeSurfaceDirty = false;
}

bool ensureFrameTexture(WindowSession& session, int width, int height) {
  if (session.frame != nullptr && session.frameWidth == width && session.frameHeight == height) return true;
  if (session.frame != nullptr) SDL_DestroyTexture(session.frame);
  if (session.enlarged != nullptr) SDL_DestroyTexture(session.enlarged);
  session.enlarged = nullptr;
  session.enlargedFactor = 0;
  session.frame = SDL_CreateTexture(session.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (session.frame == nullptr) return false;
  SDL_SetTextureBlendMode(session.frame, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(session.frame, SDL_ScaleModeNearest);
  session.frameWidth = width;
  session.frameHeight = height;
  return true;
}

// The frame blown up by the smallest whole factor that reaches the shown size, so that
// the GPU's smooth scaling only ever shrinks a sharp picture a little.
SDL_Texture* enlargedFrame(WindowSession& session, const SDL_Rect& shown) {
  const int factor = std::max({1, (shown.w + session.frameWidth - 1) / session.frameWidth,
                               (shown.h + session.frameHeight - 1) / session.frameHeight});
  if (factor == 1) return nullptr;
  if (session.enlarged == nullptr || session.enlargedFactor != factor) {
    if (session.enlarged != nullptr) SDL_DestroyTexture(session.enlarged);
    session.enlarged = SDL_CreateTexture(session.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                         session.frameWidth * factor, session.frameHeight * factor);
    session.enlargedFactor = factor;
    if (session.enlarged == nullptr) return nullptr;
    SDL_SetTextureBlendMode(session.enlarged, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(session.enlarged, SDL_ScaleModeLinear);
  }
  if (SDL_SetRenderTarget(session.renderer, session.enlarged) != 0) return nullptr;
  SDL_RenderCopy(session.renderer, session.frame, nullptr, nullptr);
  SDL_SetRenderTarget(session.renderer, nullptr);
  return session.enlarged;
}

void presentThroughRenderer(WindowSession& session, const FramePixels& frame) {
  if (!ensureFrameTexture(session, frame.width, frame.height)) return;
  SDL_UpdateTexture(session.frame, nullptr, frame.pixels.data(), frame.width * 4);
  int outputWidth = 0, outputHeight = 0;
  if (SDL_GetRendererOutputSize(session.renderer, &outputWidth, &outputHeight) != 0) return;
  const PictureRect picture = letterboxPicture(outputWidth, outputHeight);
  const SDL_Rect shown{picture.x, picture.y, picture.width, picture.height};
  SDL_SetRenderDrawColor(session.renderer, 0, 0, 0, 255);
  SDL_RenderClear(session.renderer);
  SDL_Texture* source = enlargedFrame(session, shown);
  SDL_RenderCopy(session.renderer, source != nullptr ? source : session.frame, nullptr, &shown);
  SDL_RenderPresent(session.renderer);  // waits for the display's refresh
}

void present(WindowSession& session, const FramePixels& frame) {
  if (session.gone || frame.width <= 0 || frame.height <= 0) return;
  if (session.path == PresentPath::Renderer) {
    presentThroughRenderer(session, frame);
  } else {
    presentThroughSurface(session, frame);
  }
}

// The window icon, made by the data generator. It is not one of the show's pictures:
// missing or unreadable, the window simply has none, and nothing is said. Read only
// once a display is there, so that a run without one opens no data file.
constexpr const char* kIconPath = "data/icon.tga";
constexpr int kLargestIcon = 256;

void setWindowIcon(SDL_Window* window) {
  Surface icon;
  icon.loadPicture(nullptr, kIconPath, kFreeLayout);
  if (icon.convert(Format::ARGB8888) == 0 || icon.width() > kLargestIcon || icon.height() > kLargestIcon) return;
  // SDL takes rows top-down; the picture may be stored bottom-up (negative pitch).
  const int pitch = icon.pitch() < 0 ? -icon.pitch() : icon.pitch();
  auto* top = static_cast<std::uint8_t*>(icon.lock());
  SDL_Surface* surface = nullptr;
  if (icon.pitch() > 0) {
    surface = SDL_CreateRGBSurfaceWithFormatFrom(top, icon.width(), icon.height(), 32, pitch, SDL_PIXELFORMAT_ARGB8888);
  } else if ((surface = SDL_CreateRGBSurfaceWithFormat(0, icon.width(), icon.height(), 32, SDL_PIXELFORMAT_ARGB8888))) {
    for (int row = 0; row < icon.height(); ++row) {
      std::memcpy(static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::ptrdiff_t>(row) * surface->pitch,
                  top + static_cast<std::ptrdiff_t>(row) * icon.pitch(), static_cast<std::size_t>(icon.width()) * 4);
    }
  }
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

// The cursor is hidden while the show fills the screen, and shown in a window.
void followFullScreen(WindowSession& session) {
  const bool fullScreen = (SDL_GetWindowFlags(session.window) & SDL_WINDOW_FULLSCREEN) != 0;
  if (fullScreen != session.fullScreen) SDL_ShowCursor(fullScreen ? SDL_DISABLE : SDL_ENABLE);
  session.fullScreen = fullScreen;
}

void toggleFullScreen(WindowSession& session) {
  const bool fullScreen = (SDL_GetWindowFlags(session.window) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(session.window, fullScreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  followFullScreen(session);
  session.wholeSurfaceDirty = true;
}

}  // namespace

bool rendererIsSoftware(const char* name, bool softwareFlag, const char* glRenderer) {
  if (softwareFlag || name == nullptr || std::strcmp(name, "software") == 0) return true;
  // Mesa's processor-only rasterisers, by the names they give GL_RENDERER.
  for (const char* rasteriser : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (contains(glRenderer, rasteriser)) return true;
  }
  return false;
}

void chooseLivePresentPath(PresentPath path) { chosenPath.store(path); }
PresentPath chosenLivePresentPath() { return chosenPath.load(); }
PresentPath lastOpenedPresentPath() { return lastOpenedPath.load(); }

bool FrameExchange::reserve(int width, int height) {
  try {
    for (FramePixels& slot : slots_) {
      slot.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0u);
      slot.width = width;
      slot.height = height;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void FrameExchange::publish() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::swap(writing_, middle_);
  fresh_ = true;
}

bool FrameExchange::takeNewest() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!fresh_) return false;
  std::swap(reading_, middle_);
  fresh_ = false;
  return true;
}

bool DisplayWindow::open(int frameWidth, int frameHeight, PresentPath path) {
  close();
  if (frameWidth <= 0 || frameHeight <= 0 || !frames_.reserve(frameWidth, frameHeight)) return false;
  frameWidth_ = frameWidth;
  frameHeight_ = frameHeight;
  pathAsked_ = path;
  endRequested_.store(false);
  wakePending_.store(false);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    start_ = Start::Waiting;
    quit_ = false;
    titleChanged_ = false;
  }
  try {
    thread_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "window");
      run();
      // SDL keeps state for each thread that calls it, and for itself while any part
      // is in use; neither may outlive the thread and the run.
      if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
      SDL_TLSCleanup();
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vantrelle: cannot start the window thread: %s\n", e.what());
    return false;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  started_.wait(lock, [this] { return start_ != Start::Waiting; });
  if (start_ == Start::Shown) return true;
  lock.unlock();
  thread_.join();
  return false;
}

void DisplayWindow::close() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake();
  thread_.join();
}

void DisplayWindow::setTitle(const char* text) {
  if (!thread_.joinable() || text == nullptr) return;
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    title_ = text;
    titleChanged_ = true;
  } catch (const std::bad_alloc&) {
    return;
  }
  wake();
}

void DisplayWindow::show(const Surface& surface) {
  if (!thread_.joinable() || surface.format() != Format::ARGB8888) return;
  const auto* top = static_cast<const std::uint8_t*>(surface.lock());
  if (top == nullptr) return;
  FramePixels& out = frames_.writing();
  if (out.width != surface.width() || out.height != surface.height()) {
    try {
      out.pixels.resize(static_cast<std::size_t>(surface.width()) * static_cast<std::size_t>(surface.height()));
    } catch (const std::bad_alloc&) {
      return;
    }
    out.width = surface.width();
    out.height = surface.height();
  }
  const auto rowBytes = static_cast<std::size_t>(out.width) * 4;
  for (int row = 0; row < out.height; ++row) {
    std::memcpy(out.pixels.data() + static_cast<std::size_t>(row) * out.width,
                top + static_cast<std::ptrdiff_t>(row) * surface.pitch(), rowBytes);
  }
  frames_.publish();
  wake();
}

// One wake event at a time: the window thread clears the mark before it looks at what
// changed, so anything that changes later sends another.
void DisplayWindow::wake() {
  const std::uint32_t type = wakeEvent_.load();
  if (type == 0 || wakePending_.exchange(true)) return;
  SDL_Event event{};
  event.type = type;
  if (SDL_PushEvent(&event) < 0) wakePending_.store(false);
}

void DisplayWindow::run() {
  auto started = [this](bool shown) {
    std::lock_guard<std::mutex> lock(mutex_);
    start_ = shown ? Start::Shown : Start::Failed;
    started_.notify_all();
  };

  installXErrorHandler();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    reportSdlError("no display");
    started(false);
    return;
  }
  if (windowlessDriverNotRequested()) {
    std::fputs("vantrelle: no display (set SDL_VIDEODRIVER=dummy to run without one)\n", stderr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    started(false);
    return;
  }

  WindowSession session;
  session.path = pathAsked_;
  if (session.path == PresentPath::Automatic) {
    session.path = probePresentPath();
    // A software rasteriser loaded for the probe keeps a thread per core for as long
    // as the display connection lasts: a fresh connection leaves them behind. It is
    // made by the same driver, named: left to choose again, SDL tries the others too.
    const std::string driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";
    if (session.path == PresentPath::WindowSurface && !windowlessDriver(driver.c_str())) {
      SDL_VideoQuit();
      // An X server that had no other client resets once the probe's connection
      // closes, and refuses new ones for a moment meanwhile.
      bool reopened = false;
      for (int attempt = 0; attempt < 40 && !reopened; ++attempt) {
        if (attempt > 0) SDL_Delay(50);
        reopened = SDL_VideoInit(driver.c_str()) == 0;
      }
      if (!reopened) {
        reportSdlError("no display");
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        started(false);
        return;
      }
    }
  }
  int windowWidth = 0, windowHeight = 0;
  initialWindowSize(frameWidth_, windowWidth, windowHeight);
  // Made hidden and shown once its minimum size and icon are set, so that the window
  // manager has them from the start.
  session.window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowWidth, windowHeight,
                                    SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
  if (session.window == nullptr) {
    reportSdlError("cannot open a window");
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    started(false);
    return;
  }
  SDL_SetWindowMinimumSize(session.window, frameWidth_, frameWidth_ * kAspectHeight / kAspectWidth);
  setWindowIcon(session.window);
  if (session.path == PresentPath::Renderer) {
    session.renderer = SDL_CreateRenderer(session.window, -1,
                                          SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (session.renderer == nullptr || !ensureFrameTexture(session, frameWidth_, frameHeight_)) {
      // Drawn on the processor after all.
      if (session.renderer != nullptr) SDL_DestroyRenderer(session.renderer);
      session.renderer = nullptr;
      session.path = PresentPath::WindowSurface;
    }
  }
  if (session.path == PresentPath::WindowSurface) {
    // Left to itself SDL backs a window surface with a renderer texture where it can,
    // which on a software rasteriser is the slow path this one avoids.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
  }
  SDL_ShowWindow(session.window);
  if (session.path == PresentPath::WindowSurface && SDL_GetWindowSurface(session.window) == nullptr) {
    reportSdlError("cannot draw into the window");
    session.destroy();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    started(false);
    return;
  }
  session.x11Window = x11WindowOf(session.window);
  guardWindow(session.x11Window);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  const std::uint32_t wakeType = SDL_RegisterEvents(1);
  wakeEvent_.store(wakeType == static_cast<std::uint32_t>(-1) ? 0 : wakeType);
  lastOpenedPath.store(session.path);

  // A black window until the first frame arrives: the reader's buffer starts zeroed.
  present(session, frames_.reading());
  started(true);

  for (;;) {
    bool redraw = false;
    SDL_Event event;
    // The wait also ends now and then by itself: SDL wakes a waiting thread by a
    // message to its window, which does not arrive once the window is gone, and
    // without a wake event of its own (none left to register) only the timeout does.
    const int timeout = wakeEvent_.load() != 0 && !session.gone ? 100 : 5;
    const bool got = SDL_WaitEventTimeout(&event, timeout) != 0;
    for (bool more = got; more; more = SDL_PollEvent(&event) != 0) {
      switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_QUIT:
          endRequested_.store(true);
          break;
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_CLOSE) endRequested_.store(true);
          if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_EXPOSED ||
              event.window.event == SDL_WINDOWEVENT_RESTORED || event.window.event == SDL_WINDOWEVENT_SHOWN) {
            session.wholeSurfaceDirty = true;
            redraw = true;
            followFullScreen(session);
          }
          break;
        case SDL_MOUSEBUTTONDOWN:
          // A mouse click is not a key: a double click turns full screen on or off.
          if (event.button.button == SDL_BUTTON_LEFT && event.button.clicks == 2 && !session.gone) {
            toggleFullScreen(session);
            redraw = true;
          }
          break;
        case SDL_SYSWMEVENT:
          if (isDestroyOf(event.syswm.msg, session.x11Window)) session.gone = true;
          break;
        default:
          if (event.type == wakeEvent_.load()) wakePending_.store(false);
          break;
      }
    }
    if (windowVanished()) session.gone = true;
    if (session.gone) endRequested_.store(true);

    std::string title;
    bool titleChanged = false;
    bool quit = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit = quit_;
      if (titleChanged_) {
        title.swap(title_);
        titleChanged = true;
        titleChanged_ = false;
      }
    }
    if (quit) break;
    if (titleChanged && !session.gone) SDL_SetWindowTitle(session.window, title.c_str());
    if (frames_.takeNewest()) redraw = true;
    if (redraw) present(session, frames_.reading());
  }

  wakeEvent_.store(0);
  if (session.fullScreen) SDL_ShowCursor(SDL_ENABLE);
  session.destroy();
  SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  // Only now: destroying a window that is already gone fails on it too.
  guardWindow(0);
}
