// The directional kernel: green along the smoother of the two directions, then red and blue
// from colour differences. Internal to the demosaic; DemosaicRows is its entry point.
#pragma once

#include <cstdint>

#include "frame_layout.h"

namespace tarvik {

// Samples the kernel reads beyond a pixel on every side; beyond the frame's edges the plane
// is mirrored at its first and last row and column, which keeps the Bayer phase.
constexpr int kDirectionalReach = 7;

// A frame as the kernel's passes see it; samples S are uint8_t or uint16_t, and output
// pixels are three samples of the same type.
template <class S>
struct DirectionalFrameOf {
  Rows<const S> plane;
  Rows<S> out;
  int width, height;  // a size DemosaicSizeOk takes
  int greenParity;    // (r + x) & 1 of the green sites
  int blueRowParity;  // r & 1 of the rows with blue sites
  uint16_t gain[3];   // blue, green, red factors in 1/1024
  int top;            // the sample maximum (255 for bytes)
};
using DirectionalFrame = DirectionalFrameOf<uint8_t>;
using DirectionalFrame16 = DirectionalFrameOf<uint16_t>;

// The output rows of source rows [begin, end), 0 <= begin <= end <= height; reads plane rows
// begin-7 .. end+6, mirrored.
using DirectionalFn = void (*)(const DirectionalFrame& f, int begin, int end);

void DirectionalRows(const DirectionalFrame& f, int begin, int end);
void DirectionalRows(const DirectionalFrame16& f, int begin, int end);

using DirectionalFn16 = void (*)(const DirectionalFrame16& f, int begin, int end);

#if defined(TARVIK_X86)
extern const DirectionalFn16 kDirectional16Avx2;  // 16-bit samples: AVX2 only
extern const DirectionalFn kDirectionalSse2;
extern const DirectionalFn kDirectionalSsse3;
extern const DirectionalFn kDirectionalAvx2;
#endif

}  // namespace tarvik
