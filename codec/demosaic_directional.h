// The directional kernel: green along the smoother of the two directions, then red and blue
// from colour differences. Internal to the demosaic; DemosaicRows is its entry point.
#pragma once

#include <cstdint>

#include "frame_layout.h"

namespace tarvik {

// Samples the kernel reads beyond a pixel on every side; beyond the frame's edges the plane
// is mirrored at its first and last row and column, which keeps the Bayer phase.
constexpr int kDirectionalReach = 7;

// A frame as the kernel's passes see it.
struct DirectionalFrame {
  PlaneRows plane;
  PixelRows out;
  int width, height;  // a size DemosaicSizeOk takes
  int greenParity;    // (r + x) & 1 of the green sites
  int blueRowParity;  // r & 1 of the rows with blue sites
  uint16_t gain[3];   // blue, green, red factors in 1/1024
};

// The output rows of source rows [begin, end), 0 <= begin <= end <= height; reads plane rows
// begin-7 .. end+6, mirrored.
using DirectionalFn = void (*)(const DirectionalFrame& f, int begin, int end);

void DirectionalRows(const DirectionalFrame& f, int begin, int end);

#if defined(TARVIK_X86)
extern const DirectionalFn kDirectionalSse2;
extern const DirectionalFn kDirectionalSsse3;
extern const DirectionalFn kDirectionalAvx2;
#endif

}  // namespace tarvik
