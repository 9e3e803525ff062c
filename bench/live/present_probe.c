/* Loaded into the live program by bench/live/measure_display.py (LD_PRELOAD): notes
   the moment of every present and the moment the music starts, and writes them to the
   file named by VANTRELLE_PROBE_LOG when the program exits. It changes nothing. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* Presents past this many are dropped, so a long run keeps its earliest ones; at 70 a second the
   array lasts about 47 minutes. */
#define MOST_PRESENTS 200000

static int64_t presents[MOST_PRESENTS];
static int presentCount;
/* Zero means no music has been read yet; otherwise nanoseconds on the same clock as the presents,
   so the two can be subtracted. */
static int64_t musicStart;
static uint64_t musicFrames;

static int64_t now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  /* Widened before multiplying, so the product is 64-bit even where time_t is narrower. */
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void notePresent(void) {
  if (presentCount < MOST_PRESENTS) presents[presentCount++] = now();
}

/* RTLD_NEXT searches only the libraries after this one, so a wrapper gets the real function and
   not itself. */
static void *next(const char *name) {
  void *symbol = dlsym(RTLD_NEXT, name);
  if (symbol == NULL) {
    fprintf(stderr, "present probe: no %s\n", name);
    abort();
  }
  return symbol;
}

typedef struct SDL_Window SDL_Window;
typedef struct SDL_Renderer SDL_Renderer;
typedef struct SDL_Rect SDL_Rect;

/* Preloading puts this definition ahead of SDL's. The time is taken before forwarding, so it marks
   when the present was requested, not when it finished. */
int SDL_UpdateWindowSurface(SDL_Window *window) {
  static int (*real)(SDL_Window *);
  if (real == NULL) real = (int (*)(SDL_Window *))next("SDL_UpdateWindowSurface");
  notePresent();
  return real(window);
}

int SDL_UpdateWindowSurfaceRects(SDL_Window *window, const SDL_Rect *rects, int count) {
  static int (*real)(SDL_Window *, const SDL_Rect *, int);
  if (real == NULL) real = (int (*)(SDL_Window *, const SDL_Rect *, int))next("SDL_UpdateWindowSurfaceRects");
  notePresent();
  return real(window, rects, count);
}

void SDL_RenderPresent(SDL_Renderer *renderer) {
  static void (*real)(SDL_Renderer *);
  if (real == NULL) real = (void (*)(SDL_Renderer *))next("SDL_RenderPresent");
  notePresent();
  real(renderer);
}

/* openmpt::module::read_interleaved_stereo(int rate, std::size_t count, std::int16_t*) */
size_t _ZN7openmpt6module23read_interleaved_stereoEimPs(void *self, int32_t rate, size_t count, int16_t *out) {
  static size_t (*real)(void *, int32_t, size_t, int16_t *);
  if (real == NULL) real = (size_t (*)(void *, int32_t, size_t, int16_t *))next("_ZN7openmpt6module23read_interleaved_stereoEimPs");
  /* Only the first read sets this, before any samples are decoded. */
  if (musicStart == 0) musicStart = now();
  const size_t got = real(self, rate, count, out);
  /* Adds the frames delivered, which can be fewer than count. */
  musicFrames += got;
  return got;
}

/* Runs at a normal exit, but not after abort or a fatal signal. */
__attribute__((destructor)) static void writeLog(void) {
  const char *path = getenv("VANTRELLE_PROBE_LOG");
  if (path == NULL) return;
  FILE *log = fopen(path, "w");
  if (log == NULL) return;
  /* A run without music logs "music,0,0". */
  fprintf(log, "exit,%lld\nmusic,%lld,%llu\n", (long long)now(), (long long)musicStart, (unsigned long long)musicFrames);
  for (int i = 0; i < presentCount; ++i) fprintf(log, "present,%lld\n", (long long)presents[i]);
  fclose(log);
}
