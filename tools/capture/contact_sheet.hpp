// The contact sheet of a capture: a thumbnail of the first frame of every scene change,
// half the frame's width and shaped 4:3 as the show is seen (its pixels are taller
// than wide), in rows, each labelled with its scene code and its show time.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace capture {

class ContactSheet {
 public:
  // Frames of width x height pixels (both even).
  ContactSheet(int width, int height) : width_(width), height_(height) {}

  // A thumbnail's size in square pixels: half the frame's width, three quarters of
  // that in height.
  int thumbnailWidth() const { return width_ / 2; }
  int thumbnailHeight() const { return width_ / 2 * 3 / 4; }

  struct Entry;

  // Adds a thumbnail of the frame, labelled "code" and "seconds".
  void add(const std::uint32_t* pixels, std::uint32_t code, double seconds);
  // Adds the place of a thumbnail, labelled "code" and "seconds", to be drawn later by
  // drawThumbnail on any thread (a PNG worker, away from the render thread), once and
  // before render. Later entries leave it where it is.
  Entry* reserve(std::uint32_t code, double seconds);
  // Draws the thumbnail of the frame into `entry` (an Entry* from reserve).
  static void drawThumbnail(void* entry, const std::uint32_t* pixels);
  std::size_t size() const { return entries_.size(); }

  // Lays out every thumbnail, columns across; sets the sheet's size.
  std::vector<std::uint32_t> render(int& sheetWidth, int& sheetHeight) const;

  struct Entry {
    const ContactSheet* sheet;
    std::uint32_t code;
    double seconds;
    std::vector<std::uint32_t> thumbnail;  // empty until drawn
  };

 private:
  int width_;
  int height_;
  std::deque<Entry> entries_;  // a deque: adding one moves none
};

// Draws text in the built-in 3 x 5 font, each font pixel a scale x scale block, with its
// top-left corner at (x, y); characters other than digits, '.', ':' and 's' are spaces.
void drawLabel(std::uint32_t* pixels, int width, int height, int x, int y, const char* text, int scale,
               std::uint32_t colour);

}  // namespace capture
