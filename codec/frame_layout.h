// The output frame's layout, shared by the converter and the demosaic; the Bayer choices they
// take are kinds/bayer_choices.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bayer_choices.h"  // the patterns and kernels

namespace tarvik {

// Destination rows are 3*w raised to a multiple of 4 apart (the DIB stride).
inline int64_t DestStride(int32_t width) { return (3 * int64_t(width) + 3) & ~int64_t(3); }

// Bytes of one output frame: DestStride(w) * h, which is 3*w*h when w is a multiple of 4.
inline int64_t OutputFrameBytes(int32_t width, int32_t height) {
  return DestStride(width) * height;
}

// The rows of an image in the order of its source rows: row r starts at first + r * step; step
// is negative when the rows lie bottom-up in memory.
template <typename Byte>
struct Rows {
  Byte* first;
  ptrdiff_t step;
  Byte* operator[](int32_t r) const { return first + ptrdiff_t(r) * step; }
};
using PlaneRows = Rows<const uint8_t>;
using PixelRows = Rows<uint8_t>;
inline PlaneRows ReadOnly(PixelRows rows) { return PlaneRows{rows.first, rows.step}; }

// The filter's output: source row r in row h-1-r of a frame of OutputFrameBytes(w, h).
inline PixelRows BottomUpRows(uint8_t* frame, int32_t width, int32_t height) {
  const ptrdiff_t stride = ptrdiff_t(DestStride(width));
  return PixelRows{frame + ptrdiff_t(height - 1) * stride, -stride};
}

}  // namespace tarvik
