// The output frame's layout and the Bayer choices, shared by the converter and the demosaic.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarvik {

// nPattern values: row kinds of the even and the odd source rows.
enum BayerPattern : int32_t { kGB_RG = 0, kBG_GR = 1, kRG_GB = 2, kGR_BG = 3 };

// "GB/RG", "BG/GR", "RG/GB", "GR/BG" (first row's two sites, then the second row's); null for
// any other value.
inline const char* BayerPatternName(int32_t pattern) {
  static const char* const kNames[] = {"GB/RG", "BG/GR", "RG/GB", "GR/BG"};
  return pattern >= kGB_RG && pattern <= kGR_BG ? kNames[pattern] : nullptr;
}

// nAlgorithm values.
enum DemosaicKernel : int32_t { kKernel3x3 = 1, kKernel5x5 = 2, kKernelDirectional = 3 };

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
