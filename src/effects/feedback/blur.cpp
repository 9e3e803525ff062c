// Four-neighbour blur with the channel mask that keeps the three channel sums apart.
#include "effects/feedback/blur.hpp"

#include <cstddef>

namespace {
// Clearing the low two bits of each channel makes four channel values sum below 1024
// and shift right by 2 without carries into the next channel.
constexpr std::uint32_t kChannelMask = 0x00FCFCFCu;
}  // namespace

void blurNeighbours(std::uint32_t* destination, const std::uint32_t* source, std::int32_t destinationPitch,
                    std::int32_t sourcePitch, int width, int height) {
  if (width < 3 || height < 3) return;
  const std::ptrdiff_t rowStep = sourcePitch;
  const std::ptrdiff_t destinationStep = destinationPitch;
  const auto* sourceRow = reinterpret_cast<const std::uint8_t*>(source) + rowStep;
  auto* destinationRow = reinterpret_cast<std::uint8_t*>(destination) + destinationStep;
  for (int y = 1; y < height - 1; ++y) {
    const auto* above = reinterpret_cast<const std::uint32_t*>(sourceRow - rowStep);
    const auto* here = reinterpret_cast<const std::uint32_t*>(sourceRow);
    const auto* below = reinterpret_cast<const std::uint32_t*>(sourceRow + rowStep);
    auto* out = reinterpret_cast<std::uint32_t*>(destinationRow);
    for (int x = 1; x < width - 1; ++x) {
      out[x] = ((here[x - 1] & kChannelMask) + (here[x + 1] & kChannelMask) + (above[x] & kChannelMask) +
                (below[x] & kChannelMask)) >>
               2;
    }
    sourceRow += rowStep;
    destinationRow += destinationStep;
  }
}
