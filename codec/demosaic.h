// Bayer demosaic, 3x3 (bilinear), 5x5 (gradient-corrected) and directional kernels, with the
// gains applied.
#pragma once

#include <cstdint>

#include "frame_layout.h"
#include "white_balance.h"

namespace tarvik {

// True when the kernels can take a frame of this size (even width >= 10, height >= 4).
inline bool DemosaicSizeOk(int width, int height) {
  return width >= 10 && width % 2 == 0 && height >= 4;
}

// True when the settings name a pattern (0..3) and a kernel the routines have.
inline bool DemosaicTakes(int32_t pattern, int32_t kernel) {
  return IsBayerPattern(pattern) && IsKernel(kernel);
}

// Demosaics a plane of width x height samples (source row r at plane[r]) into out (the output
// row of source row r at out[r]), pixels blue-green-red, every pixel written and nothing else
// (not the filler at row ends). With 3x3 and 5x5, rows 0, 1, height-2, height-1 and, in the
// other rows, the first few and the last 8 columns use the border interpolation; the rest the
// kernel. The directional kernel has no border interpolation: it reads the plane mirrored at
// its edges. Factors must be 0..kMaxGainFactor. False, with nothing written, for a size,
// pattern or kernel the routines do not take.
bool DemosaicFrame(const GainFactors& gains, PlaneRows plane, PixelRows out, int width, int height,
                   int32_t pattern, int32_t kernel);

// The same for the output rows of source rows [begin, end) only: they read plane rows begin-2
// .. end+1 (directional: begin-7 .. end+6), so bands of one frame may run at the same time.
// 0 <= begin <= end <= height.
bool DemosaicRows(const GainFactors& gains, PlaneRows plane, PixelRows out, int width, int height,
                  int32_t pattern, int32_t kernel, int32_t begin, int32_t end);

// Mosaics of 16-bit samples holding `bits` significant bits (the low ones), 10..16.
inline bool DemosaicBitsOk(int32_t bits) { return bits >= 10 && bits <= 16; }
using PlaneRows16 = Rows<const uint16_t>;
using PixelRows16 = Rows<uint16_t>;

// The same kernels on such a mosaic (row steps in samples), into pixels of three 16-bit
// samples blue-green-red in the mosaic's scale: every value clamped to 2^bits - 1, gains as
// min(2^bits - 1, (v * g) >> 10). On a mosaic of 8-bit values shifted left by bits - 8, 3x3
// gives the 8-bit result's values in its top 8 bits (at unit gains). False, with nothing
// written, for what DemosaicRows refuses and for bits outside 10..16.
bool DemosaicFrame16(const GainFactors& gains, PlaneRows16 plane, PixelRows16 out, int width,
                     int height, int32_t bits, int32_t pattern, int32_t kernel);
bool DemosaicRows16(const GainFactors& gains, PlaneRows16 plane, PixelRows16 out, int width,
                    int height, int32_t bits, int32_t pattern, int32_t kernel, int32_t begin,
                    int32_t end);

// The filter's layout: plane rows width bytes apart, output bottom-up in a frame of
// OutputFrameBytes(width, height) (source row r to destination row height-1-r).
inline bool DemosaicFrame(const GainFactors& gains, const uint8_t* plane, uint8_t* dst, int width,
                          int height, int32_t pattern, int32_t kernel) {
  return DemosaicFrame(gains, PlaneRows{plane, width}, BottomUpRows(dst, width, height), width,
                       height, pattern, kernel);
}

}  // namespace tarvik
