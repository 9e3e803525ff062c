// The 320 x 200 display of the presentation: a window (or, in the capture tool, a
// recorder) that shows presented surfaces, takes the caption and reports key presses.
//
// Declared here, defined by the back-end a program links: live/console.cpp (a live window
// on SDL2) and offline/console.cpp (no window; frames go to the capture tool).
#pragma once

class Surface;
struct ConsoleState;

// Display mode "VIRTUAL32": a 32-bit display that the kit maps onto whatever the
// screen offers.
inline constexpr int kModeVirtual32 = 1127;

class Console {
 public:
  Console() = default;
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Opens the display. The three trailing arguments (-1: the kit's choice) are
  // accepted for the window-or-full-screen choice. False when no back-end can open it.
  bool open(int width, int height, int mode, int option1 = -1, int option2 = -1, int option3 = -1);
  // Sets the window caption.
  void title(const char* text);
  // Non-zero while a key press waits; the poll does not consume it. The window's
  // close button counts as a key press. The live console ends each pass here, paced
  // to 70 passes a second.
  int key();
  // Gives the screen back. A second call does nothing.
  void close();

  // Shows a surface; Surface::update calls this. The live back-end returns without
  // waiting for the display. Every back-end shows only valid ARGB8888 surfaces: any
  // other is not shown, and the pass then counts as one that presented nothing.
  void present(const Surface& surface);

 private:
  ConsoleState* state_ = nullptr;
};
