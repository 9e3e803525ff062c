// The live window's own scaler: enlarges the 320 x 200 frame to the 4:3 picture that
// fills as much of a window as fits, centred, for windows presented without a GPU.
//
// The rule, along each axis separately: output line i covers the stretch
// [i * n / m, (i + 1) * n / m) of the n source lines that the m output lines show.
// A line that falls inside one source line is a copy of it; a line that straddles the
// boundary between source lines j and j + 1 is their blend, source line j + 1 weighted
// by w = round(256 x the share of the stretch past the boundary) in 256ths (a weight
// that rounds to 0 is a copy of line j). Rows are blended first, channel by channel as
// (a x (256 - w) + b x w + 128) / 256 rounded down, then columns the same way; every
// output pixel's top byte is 0xFF. Where the scale is a whole number the picture is a
// plain nearest enlargement, elsewhere it has one blended line at each boundary. A
// picture smaller than its source (a tiny window) shows the source line nearest each
// output line's centre instead.
//
// scaleFrame picks the widest vector version the processor has (see
// processor_features.hpp); every version writes exactly the pixels of scaleFramePlain.
#pragma once

#include <cstdint>
#include <vector>

// Where one output row takes its pixels from.
struct ScaleStep {
  std::int32_t source;  // first source row
  std::int32_t next;    // the row blended in (source + 1, or source where nothing is)
  std::uint32_t blend;  // weight of row `next`, 0..255
  bool operator==(const ScaleStep&) const = default;
};

struct ScalePlan {
  int sourceWidth = 0;
  int sourceHeight = 0;
  int outputWidth = 0;
  int outputHeight = 0;
  // The picture inside the output; the rest (the letterbox bars) is not drawn.
  int pictureLeft = 0;
  int pictureTop = 0;
  int pictureWidth = 0;
  int pictureHeight = 0;
  // Per picture column, kept apart so that vector versions load eight or sixteen at
  // once: the source column, the one blended in, and its weight repeated in both
  // 16-bit halves (the form in which a vector multiplies a pixel's widened channels).
  std::vector<std::int32_t> columnSource;
  std::vector<std::int32_t> columnNext;
  std::vector<std::uint32_t> columnWeights;
  std::vector<ScaleStep> rows;           // one per picture row
  std::vector<std::uint32_t> blendedRow; // working row: two source rows blended
  std::vector<std::uint32_t> widenedRow; // working row: one picture row, before it is stored

  // Plans the scale of a source of the given size onto an output of the given size.
  // False (and an empty plan) for a size below 1 or a failed allocation.
  bool prepare(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight);
  bool ready() const { return pictureWidth > 0; }
};

// The largest rectangle of 4:3 shape inside width x height, centred (x, y, w, h).
struct PictureRect {
  int x, y, width, height;
};
PictureRect letterboxPicture(int outputWidth, int outputHeight);

// Draws the picture of `source` (plan.sourceWidth x plan.sourceHeight pixels, rows
// sourcePitch bytes apart) into `output` (rows outputPitch bytes apart), leaving the
// bars untouched. Uses the plan's working row, so one plan serves one thread.
void scaleFrame(ScalePlan& plan, const std::uint32_t* source, int sourcePitch, std::uint32_t* output,
                int outputPitch);
void scaleFramePlain(ScalePlan& plan, const std::uint32_t* source, int sourcePitch, std::uint32_t* output,
                     int outputPitch);
