// Live console on SDL2: a resizable window that shows the 320 x 200 frame at the 4:3
// aspect of the screens it was made for, sharply scaled and letterboxed, paced to at
// most 70 frames a second, with key presses (and the close button) as the way out.
// Depends on: SDL2 >= 2.0.12 (SDL_SetTextureScaleMode); platform/console.hpp, surface.hpp.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "platform/console.hpp"
#include "platform/surface.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The original display ran at 70 Hz, and the flares and feedback trails advance one
// step per frame: presenting at most 70 frames a second keeps their speed on any monitor.
constexpr auto kFramePeriod = std::chrono::nanoseconds(1'000'000'000 / 70);
// The frame was shown on 4:3 screens, so its pixels are 1.2 times as tall as wide.
constexpr int kAspectWidth = 4;
constexpr int kAspectHeight = 3;
// Share of the usable desktop the first window may take.
constexpr double kDesktopShare = 0.9;

void reportSdlError(const char* what) { std::fprintf(stderr, "vantrelle: %s: %s\n", what, SDL_GetError()); }

// SDL falls back to its window-less drivers when no display is reachable. A show that
// runs invisibly is no show, so those drivers count only when they were asked for by
// name (tests and CI ask for "dummy").
bool windowlessDriverNotRequested() {
  const char* current = SDL_GetCurrentVideoDriver();
  if (current == nullptr) return true;
  if (std::strcmp(current, "dummy") != 0 && std::strcmp(current, "offscreen") != 0) return false;
  const char* requested = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return requested == nullptr || std::strstr(requested, current) == nullptr;
}

}  // namespace

struct ConsoleState {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frame = nullptr;      // the presented surface, pixel for pixel
  SDL_Texture* enlarged = nullptr;   // the frame blown up by a whole factor with nearest sampling
  int frameWidth = 0;
  int frameHeight = 0;
  int enlargedFactor = 0;
  bool keyPressed = false;
  bool presentedSincePoll = false;
  Clock::time_point nextFrame{};
};

namespace {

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

// The 4:3 rectangle, centred, that fills as much of the output as fits.
SDL_Rect letterbox(int outputWidth, int outputHeight) {
  SDL_Rect rect{0, 0, outputWidth, outputHeight};
  if (outputWidth * kAspectHeight > outputHeight * kAspectWidth) {
    rect.w = outputHeight * kAspectWidth / kAspectHeight;
  } else {
    rect.h = outputWidth * kAspectHeight / kAspectWidth;
  }
  rect.x = (outputWidth - rect.w) / 2;
  rect.y = (outputHeight - rect.h) / 2;
  return rect;
}

bool ensureFrameTexture(ConsoleState& state, int width, int height) {
  if (state.frame != nullptr && state.frameWidth == width && state.frameHeight == height) return true;
  if (state.frame != nullptr) SDL_DestroyTexture(state.frame);
  state.frame = SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (state.frame == nullptr) return false;
  SDL_SetTextureBlendMode(state.frame, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(state.frame, SDL_ScaleModeNearest);
  state.frameWidth = width;
  state.frameHeight = height;
  if (state.enlarged != nullptr) SDL_DestroyTexture(state.enlarged);
  state.enlarged = nullptr;
  state.enlargedFactor = 0;
  return true;
}

// Blows the frame up by the smallest whole factor that reaches the shown size, so the
// final smooth scaling only ever shrinks a sharp picture a little.
SDL_Texture* enlargedFrame(ConsoleState& state, const SDL_Rect& shown) {
  const int factor = std::max({1, (shown.w + state.frameWidth - 1) / state.frameWidth,
                               (shown.h + state.frameHeight - 1) / state.frameHeight});
  if (factor == 1) return nullptr;
  if (state.enlarged == nullptr || state.enlargedFactor != factor) {
    if (state.enlarged != nullptr) SDL_DestroyTexture(state.enlarged);
    state.enlarged = SDL_CreateTexture(state.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                       state.frameWidth * factor, state.frameHeight * factor);
    state.enlargedFactor = factor;
    if (state.enlarged == nullptr) return nullptr;
    SDL_SetTextureBlendMode(state.enlarged, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(state.enlarged, SDL_ScaleModeLinear);
  }
  if (SDL_SetRenderTarget(state.renderer, state.enlarged) != 0) return nullptr;
  SDL_RenderCopy(state.renderer, state.frame, nullptr, nullptr);
  SDL_SetRenderTarget(state.renderer, nullptr);
  return state.enlarged;
}

void collectEvents(ConsoleState& state) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (event.type == SDL_KEYDOWN || event.type == SDL_QUIT) state.keyPressed = true;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) state.keyPressed = true;
  }
}

// Waits out the rest of the current frame period. A run that has fallen behind starts
// a new schedule rather than racing to catch up.
void pace(ConsoleState& state) {
  const auto now = Clock::now();
  if (state.nextFrame == Clock::time_point{} || now > state.nextFrame + kFramePeriod) {
    state.nextFrame = now + kFramePeriod;
    return;
  }
  std::this_thread::sleep_until(state.nextFrame);
  state.nextFrame += kFramePeriod;
}

}  // namespace

void Surface::update() {
  if (console_ != nullptr && valid()) console_->present(*this);
}

Console::~Console() { close(); }

bool Console::open(int width, int height, int mode, int, int, int) {
  close();
  if (width <= 0 || height <= 0 || mode != kModeVirtual32) return false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    reportSdlError("no display");
    return false;
  }
  if (windowlessDriverNotRequested()) {
    std::fputs("vantrelle: no display (set SDL_VIDEODRIVER=dummy to run without one)\n", stderr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return false;
  }
  auto* state = new (std::nothrow) ConsoleState;
  if (state == nullptr) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return false;
  }
  state_ = state;

  int windowWidth = 0, windowHeight = 0;
  initialWindowSize(width, windowWidth, windowHeight);
  state->window = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, windowWidth, windowHeight,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (state->window == nullptr) {
    reportSdlError("cannot open a window");
    close();
    return false;
  }
  SDL_SetWindowMinimumSize(state->window, width, width * kAspectHeight / kAspectWidth);
  state->renderer = SDL_CreateRenderer(state->window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (state->renderer == nullptr) state->renderer = SDL_CreateRenderer(state->window, -1, SDL_RENDERER_SOFTWARE);
  if (state->renderer == nullptr || !ensureFrameTexture(*state, width, height)) {
    reportSdlError("cannot draw into the window");
    close();
    return false;
  }
  SDL_SetRenderDrawColor(state->renderer, 0, 0, 0, 255);
  SDL_RenderClear(state->renderer);
  SDL_RenderPresent(state->renderer);
  return true;
}

void Console::title(const char* text) {
  if (state_ != nullptr) SDL_SetWindowTitle(state_->window, text);
}

int Console::key() {
  if (state_ == nullptr) return 0;
  // A loop that polls without presenting (a scene that holds the display) would
  // otherwise spin a core at full speed.
  if (!state_->presentedSincePoll) SDL_Delay(1);
  state_->presentedSincePoll = false;
  collectEvents(*state_);
  return state_->keyPressed ? 1 : 0;
}

void Console::close() {
  if (state_ == nullptr) return;
  if (state_->enlarged != nullptr) SDL_DestroyTexture(state_->enlarged);
  if (state_->frame != nullptr) SDL_DestroyTexture(state_->frame);
  if (state_->renderer != nullptr) SDL_DestroyRenderer(state_->renderer);
  if (state_->window != nullptr) SDL_DestroyWindow(state_->window);
  delete state_;
  state_ = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void Console::present(const Surface& surface) {
  if (state_ == nullptr || surface.format() != Format::ARGB8888) return;
  ConsoleState& state = *state_;
  const auto* top = static_cast<const std::uint8_t*>(surface.lock());
  if (top == nullptr || !ensureFrameTexture(state, surface.width(), surface.height())) return;

  void* texturePixels = nullptr;
  int texturePitch = 0;
  if (SDL_LockTexture(state.frame, nullptr, &texturePixels, &texturePitch) == 0) {
    const auto rowBytes = static_cast<std::size_t>(surface.width()) * 4;
    for (int row = 0; row < surface.height(); ++row) {
      std::memcpy(static_cast<std::uint8_t*>(texturePixels) + static_cast<std::ptrdiff_t>(row) * texturePitch,
                  top + static_cast<std::ptrdiff_t>(row) * surface.pitch(), rowBytes);
    }
    SDL_UnlockTexture(state.frame);
  }

  int outputWidth = 0, outputHeight = 0;
  SDL_GetRendererOutputSize(state.renderer, &outputWidth, &outputHeight);
  const SDL_Rect shown = letterbox(outputWidth, outputHeight);
  SDL_SetRenderDrawColor(state.renderer, 0, 0, 0, 255);
  SDL_RenderClear(state.renderer);
  SDL_Texture* source = enlargedFrame(state, shown);
  SDL_RenderCopy(state.renderer, source != nullptr ? source : state.frame, nullptr, &shown);
  SDL_RenderPresent(state.renderer);

  state.presentedSincePoll = true;
  collectEvents(state);
  pace(state);
}
