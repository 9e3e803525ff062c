// The frame pass in a process where the swarm was never created refuses and draws nothing.
#include <gtest/gtest.h>

#include <vector>

#include "effects/flares/flares.hpp"
#include "platform/surface.hpp"
#include "tests/effects/flares/sprite_test_surfaces.hpp"

using namespace flares_test;

namespace {

TEST(FlareFrameBeforeCreation, RefusesAndDrawsNothing) {
  Surface target;
  Surface picture;
  ASSERT_TRUE(target.createBlank(nullptr, 320, 200, Format::ARGB8888, kConsoleLayout));
  ASSERT_TRUE(picture.createBlank(nullptr, 16, 16, Format::ARGB8888, kConsoleLayout));
  fill(picture, 0x00808080u);
  fill(target, 0x00010203u);
  const auto before = snapshot(target);
  const std::vector<std::uint8_t> table = saturationTable();

  EXPECT_EQ(drawFlareFrame(target, picture, table.data()), 1);
  EXPECT_EQ(snapshot(target), before);
}

}  // namespace
