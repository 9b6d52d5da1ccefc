// What the demosaic framing shares with the interior routines of each instruction set.
#pragma once

#include <cstdint>

namespace tarvik {

// Colours of a source row: the even columns' colour, then the odd columns'.
enum RowKind : int { kRowGB = 0, kRowRG = 1, kRowBG = 2, kRowGR = 3 };

// The sample maximum of 8-bit planes, as a type: the paths clamp to a constant 255.
struct Top255 {};

constexpr bool GreenAtEven(RowKind kind) { return kind == kRowGB || kind == kRowGR; }
// True when the row's non-green sites are blue (its neighbour rows then hold the reds).
constexpr bool BlueRow(RowKind kind) { return kind == kRowGB || kind == kRowBG; }

// One middle row of the frame as the interior routines see it.
struct InteriorRow {
  const uint8_t* src[5];  // source rows r-2 .. r+2
  uint8_t* dst;           // destination row, 3 bytes per pixel
  uint16_t gain[3];       // blue, green, red factors in 1/1024
};

// Computes the interior pixels of columns [begin, end) it can, left to right, and returns
// the first column it left undone (the scalar code finishes from there). begin is even.
// Reads columns begin-2 .. end+2 of the five rows (end+2 < width in the frame).
using InteriorFn = int (*)(const InteriorRow& row, int begin, int end);

// [kernel: 0 = 3x3, 1 = 5x5][RowKind]
using InteriorTable = InteriorFn[2][4];

// The same for 16-bit samples: pixels of three 16-bit samples, clamped to top.
struct InteriorRow16 {
  const uint16_t* src[5];
  uint16_t* dst;
  uint16_t gain[3];
  int top;
};
using InteriorFn16 = int (*)(const InteriorRow16& row, int begin, int end);
using InteriorTable16 = InteriorFn16[2][4];

#if defined(TARVIK_X86)
// 16-bit samples have an AVX2 path only.
extern const InteriorTable16 kInterior16Avx2;
extern const InteriorTable kInteriorSse2;
extern const InteriorTable kInteriorSsse3;
extern const InteriorTable kInteriorAvx2;
#endif

}  // namespace tarvik
