// Bayer demosaic, 3x3 (bilinear) and 5x5 (gradient-corrected) kernels.
// One call handles the source rows of one parity; two calls (parity 0, then 1) write the frame.
// Destination: bottom-up, rows DestStride(width) apart, blue-green-red; source row r goes to
// destination row height-1-r. A call writes every pixel of its rows and nothing else (not the
// filler at row ends); it reads the gain words once, as the factors UnpackGain gives, and
// reads nothing outside the plane. Rows 0, 1, height-2, height-1 and, in the other rows, the
// first `tail` and the last 8 columns use the border interpolation; the rest the kernel.
// Preconditions (checked by the caller): DemosaicSizeOk(width, height), tail =
// DemosaicTail(width), plane of width*height bytes, destination of
// OutputFrameBytes(width, height), factors 0..32767.
#pragma once

#include <cstdint>

#include "converter.h"

namespace tarvik {

using DemosaicFn = void (*)(const ConverterState& state, uint8_t* dst, const uint8_t* plane,
                            int parity, int width, int height, int tail);

void Demosaic3x3GB(const ConverterState&, uint8_t*, const uint8_t*, int, int, int, int);
void Demosaic3x3RG(const ConverterState&, uint8_t*, const uint8_t*, int, int, int, int);
void Demosaic3x3BG(const ConverterState&, uint8_t*, const uint8_t*, int, int, int, int);
void Demosaic3x3GR(const ConverterState&, uint8_t*, const uint8_t*, int, int, int, int);
void Demosaic5x5GB(const ConverterState&, uint8_t*, const uint8_t*, int, int, int, int);
void Demosaic5x5RG(const ConverterState&, uint8_t*, const uint8_t*, int, int, int, int);
void Demosaic5x5BG(const ConverterState&, uint8_t*, const uint8_t*, int, int, int, int);
void Demosaic5x5GR(const ConverterState&, uint8_t*, const uint8_t*, int, int, int, int);

// [nPattern][parity]: the routine of the first and of the second call.
extern const DemosaicFn kDemosaic3x3[4][2];
extern const DemosaicFn kDemosaic5x5[4][2];

// True when the routines can take a frame of this size (even width >= 10, height >= 4).
inline bool DemosaicSizeOk(int width, int height) {
  return width >= 10 && width % 2 == 0 && height >= 4;
}

// Tail of the column-chunk plan: width mod 8, or 8 when width is a multiple of 8.
inline int DemosaicTail(int width) { return width % 8 == 0 ? 8 : width % 8; }

}  // namespace tarvik
