// The hand-over of frames from the main thread to the window thread: the reader only
// ever sees whole frames, never an older one after a newer, and always gets the last.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/live/display_window.hpp"

namespace {

TEST(FrameExchange, TheReaderSeesWholeFramesInOrderAndTheLastOneLast) {
  constexpr int kFrames = 3000;
  FrameExchange exchange;
  ASSERT_TRUE(exchange.reserve(64, 40));
  std::atomic<bool> written{false};
  std::thread writer([&] {
    for (std::uint32_t frame = 1; frame <= kFrames; ++frame) {
      FramePixels& out = exchange.writing();
      std::fill(out.pixels.begin(), out.pixels.end(), frame);
      exchange.publish();
    }
    written.store(true);
  });
  std::uint32_t newest = 0;
  int torn = 0, backwards = 0, taken = 0;
  for (;;) {
    const bool done = written.load();
    if (exchange.takeNewest()) {
      ++taken;
      const FramePixels& in = exchange.reading();
      const std::uint32_t frame = in.pixels.front();
      torn += std::any_of(in.pixels.begin(), in.pixels.end(), [frame](std::uint32_t p) { return p != frame; }) ? 1 : 0;
      backwards += frame <= newest ? 1 : 0;
      newest = frame;
    }
    if (done && !exchange.takeNewest()) break;
  }
  writer.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(backwards, 0);
  EXPECT_EQ(newest, static_cast<std::uint32_t>(kFrames));
  EXPECT_GT(taken, 0);
  EXPECT_FALSE(exchange.takeNewest()) << "nothing new after the last frame";
}

}  // namespace
