// The offline console's display buffers: reuse, references kept across threads and the
// limit that holds the console back while the sink keeps every buffer.
#include "platform/offline/frame_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using offline::FrameBuffer;
using offline::FramePool;

TEST(FramePool, GivesBackTheLastReleasedBufferAndMakesNoMoreThanNeeded) {
  FramePool pool(16);
  pool.setLimit(4);
  FrameBuffer* first = pool.acquire();
  ASSERT_EQ(first->pixels.size(), 16u);
  FramePool::release(first);
  FrameBuffer* again = pool.acquire();
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->references.load(), 1);
  FramePool::release(again);
  EXPECT_EQ(pool.allocated(), 1u);
}

TEST(FramePool, RetainedBufferIsNotReusedUntilEveryReferenceIsGone) {
  FramePool pool(16);
  pool.setLimit(4);
  FrameBuffer* shown = pool.acquire();
  shown->pixels[0] = 0x123456u;
  FramePool::retain(shown);   // a sink keeps the frame
  FramePool::release(shown);  // the console moves on
  FrameBuffer* next = pool.acquire();
  EXPECT_NE(next, shown);
  EXPECT_EQ(shown->pixels[0], 0x123456u);
  FramePool::release(shown);
  FramePool::release(next);
  FrameBuffer* reused = pool.acquire();
  EXPECT_TRUE(reused == shown || reused == next);
  FramePool::release(reused);
  EXPECT_EQ(pool.allocated(), 2u);
}

// Buffers share large blocks: frame-sized ones from several blocks, each written whole,
// must each keep their own pixels, with fresh ones starting black.
TEST(FramePool, BuffersOfSeveralBlocksEachKeepTheirOwnPixels) {
  constexpr std::size_t kPixels = 320 * 200;
  constexpr int kBuffers = 20;
  FramePool pool(kPixels);
  pool.setLimit(kBuffers);
  std::vector<FrameBuffer*> buffers;
  for (int i = 0; i < kBuffers; ++i) {
    FrameBuffer* buffer = pool.acquire();
    ASSERT_EQ(buffer->pixels.size(), kPixels);
    EXPECT_EQ(buffer->pixels.front() | buffer->pixels.back(), 0u) << "buffer " << i;
    std::fill(buffer->pixels.begin(), buffer->pixels.end(), 0x01000000u * static_cast<std::uint32_t>(i + 1) + 7u);
    buffers.push_back(buffer);
  }
  EXPECT_EQ(pool.allocated(), static_cast<std::size_t>(kBuffers));
  for (int i = 0; i < kBuffers; ++i) {
    const std::uint32_t expected = 0x01000000u * static_cast<std::uint32_t>(i + 1) + 7u;
    const auto& pixels = buffers[static_cast<std::size_t>(i)]->pixels;
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), expected), static_cast<std::ptrdiff_t>(kPixels)) << "buffer " << i;
  }
  for (FrameBuffer* buffer : buffers) FramePool::release(buffer);
}

TEST(FramePool, LimitBelowTwoStillAllowsTheDisplayAndTheNextFrame) {
  FramePool pool(4);
  pool.setLimit(0);
  FrameBuffer* a = pool.acquire();
  FrameBuffer* b = pool.acquire();
  EXPECT_NE(a, b);
  FramePool::release(a);
  FramePool::release(b);
}

TEST(FramePool, AcquireWaitsForAReleaseFromAnotherThreadWhenAllAreKept) {
  FramePool pool(64);
  pool.setLimit(2);
  FrameBuffer* kept[2] = {pool.acquire(), pool.acquire()};
  std::atomic<bool> acquired{false};
  FrameBuffer* got = nullptr;
  std::thread console([&] {
    got = pool.acquire();
    acquired.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(acquired.load());
  kept[1]->pixels[63] = 7u;
  FramePool::release(kept[1]);
  console.join();
  EXPECT_TRUE(acquired.load());
  EXPECT_EQ(got, kept[1]);
  EXPECT_EQ(pool.allocated(), 2u);
  FramePool::release(got);
  FramePool::release(kept[0]);
}

// Buffers prepared on another thread, some while the console already takes them: no
// more are made than the limit allows (none beyond what prepare asked for), each is
// black and its own, and the console never waits for ever.
TEST(FramePool, BuffersPreparedOnAnotherThreadAreTakenWithoutMakingMore) {
  constexpr std::size_t kPixels = 320 * 200;  // several buffers a block, several blocks
  constexpr std::size_t kLimit = 20;
  for (const std::size_t asked : {kLimit, kLimit + 5, std::size_t{9}}) {
    FramePool pool(kPixels);
    pool.setLimit(kLimit);
    std::thread preparer([&] { pool.prepare(asked); });
    const std::size_t made = std::min(asked, kLimit);
    std::vector<FrameBuffer*> taken;
    for (std::size_t i = 0; i < made; ++i) {
      FrameBuffer* buffer = pool.acquire();
      EXPECT_EQ(buffer->pixels.front() | buffer->pixels[kPixels / 2] | buffer->pixels.back(), 0u) << "buffer " << i;
      std::fill(buffer->pixels.begin(), buffer->pixels.end(), static_cast<std::uint32_t>(i + 1));
      taken.push_back(buffer);
    }
    preparer.join();
    EXPECT_EQ(pool.allocated(), made) << "asked " << asked;
    for (std::size_t i = 0; i < taken.size(); ++i) {
      const auto& pixels = taken[i]->pixels;
      EXPECT_EQ(std::count(pixels.begin(), pixels.end(), static_cast<std::uint32_t>(i + 1)),
                static_cast<std::ptrdiff_t>(kPixels))
          << "asked " << asked << ", buffer " << i;
    }
    for (FrameBuffer* buffer : taken) FramePool::release(buffer);
  }
}

TEST(FramePool, ManyThreadsReleasingSharedFramesLoseNoBuffer) {
  FramePool pool(8);
  constexpr int kLimit = 6;
  pool.setLimit(kLimit);
  constexpr int kFrames = 2000;
  std::atomic<int> written{0};
  std::vector<std::thread> workers;
  std::vector<FrameBuffer*> handed(kFrames);
  std::atomic<int> next{0};
  std::atomic<int> published{0};
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&] {
      for (;;) {
        const int i = next.fetch_add(1);
        if (i >= kFrames) return;
        while (published.load(std::memory_order_acquire) <= i) std::this_thread::yield();
        if (handed[static_cast<std::size_t>(i)]->pixels[0] == static_cast<std::uint32_t>(i)) ++written;
        FramePool::release(handed[static_cast<std::size_t>(i)]);
      }
    });
  }
  for (int i = 0; i < kFrames; ++i) {
    FrameBuffer* buffer = pool.acquire();
    buffer->pixels[0] = static_cast<std::uint32_t>(i);
    handed[static_cast<std::size_t>(i)] = buffer;
    published.store(i + 1, std::memory_order_release);
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(written.load(), kFrames);
  EXPECT_LE(pool.allocated(), static_cast<std::size_t>(kLimit));
  // Every buffer came back: as many can be taken again without waiting.
  std::vector<FrameBuffer*> all;
  for (std::size_t i = 0; i < pool.allocated(); ++i) all.push_back(pool.acquire());
  for (FrameBuffer* buffer : all) FramePool::release(buffer);
}

}  // namespace
