// A small data set for the end-to-end tests: the 27 pictures as plain keyed shapes of
// known colours and a short module whose synchronisation commands play a given script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quick {

// One scene of the script: its code and how many rows it lasts.
struct Cue {
  std::uint32_t code;
  int rows;
};

// Ticks per row and tempo of the module: a row lasts speed x 2.5 / bpm seconds, here
// 0.06 s (2880 samples at 48 kHz).
inline constexpr int kSpeed = 3;
inline constexpr int kBpm = 125;
inline constexpr int kSamplesPerRow = 2880;

// The colour of every card's transparent pixels.
inline constexpr std::uint32_t kKey = 0xFFFF00FFu;

// The solid colour that the picture named `name` (file name without .tga) draws.
std::uint32_t pictureColour(const std::string& name);
// Width and height of a picture.
void pictureSize(const std::string& name, int& width, int& height);

// Writes directory/data/ with the 27 pictures and data/tqx_.xm playing the script
// (W commands on channel 1, a tone on channel 0). Silent rows lead in before the first
// cue when leadRows > 0. False with error set when a file cannot be written.
bool writeDataSet(const std::string& directory, const std::vector<Cue>& script, int leadRows, std::string& error);

// The names of the 27 pictures, in load order.
const std::vector<std::string>& pictureNames();

}  // namespace quick
