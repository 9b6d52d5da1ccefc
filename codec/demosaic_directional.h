// The directional kernel: green along the smoother of the two directions, then red and blue
// from colour differences. Internal to the demosaic; DemosaicRows is its entry point.
#pragma once

#include <cstdint>

#include "demosaic_gains.h"
#include "frame_layout.h"

namespace tarvik {

// Samples the kernel reads beyond a pixel on every side; beyond the frame's edges the plane
// is mirrored at its first and last row and column, which keeps the Bayer phase.
constexpr int kDirectionalReach = 7;

// The output rows of source rows [begin, end) (0 <= begin <= end <= height) of a frame whose
// size DemosaicSizeOk takes, pattern 0..3. Reads plane rows begin-7 .. end+6, mirrored.
void DirectionalRows(const GainTables& gains, PlaneRows plane, PixelRows out, int width,
                     int height, int32_t pattern, int begin, int end);

}  // namespace tarvik
