// Row functions of the YUV and mono conversions. One source row in, one output row
// (3*width bytes, blue-green-red) out. The _C functions are the reference; SIMD twins must equal
// them byte for byte and may finish their tail through the _C functions. Every function
// reads exactly SourceRowBytes(kind, width) bytes and writes exactly 3*width bytes.
#pragma once

#include <array>
#include <cstdint>

namespace tarvik {

// Colour tables: entry = floor(k * (c - 128) + 0.5) in double.
extern const std::array<int32_t, 256> kBFromU;  // k = 1.772
extern const std::array<int32_t, 256> kGFromU;  // k = 0.34414
extern const std::array<int32_t, 256> kGFromV;  // k = 0.71414
extern const std::array<int32_t, 256> kRFromV;  // k = 1.402
// Saturation table for indices -256..511: kClamp[i] is 0 below 0, i in 0..255, 255 above.
extern const uint8_t* const kClamp;

using YuvRowFn = void (*)(const uint8_t* src, uint8_t* dst, int width);
// Y160: also writes one scratch row of width bytes (may be null: no scratch row). shift is
// 2, 4 or 6 for 10, 12 and 14 data bits; Y160Row16 is the 16-bit setting (blue = MSB,
// green = LSB, red = 0, scratch (s >> 2) & 255).
using Y160RowFn = void (*)(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width,
                           int shift);
using Y160Row16Fn = void (*)(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width);

void Y411Row_C(const uint8_t* src, uint8_t* dst, int width);
void Y422Row_C(const uint8_t* src, uint8_t* dst, int width);
void Y444Row_C(const uint8_t* src, uint8_t* dst, int width);
void Y800Row_C(const uint8_t* src, uint8_t* dst, int width);
void Y160Row_C(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width, int shift);
void Y160Row16_C(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width);

// The fastest row function the processor has (honours SetCpuFeatureMask).
YuvRowFn PickY411Row();
YuvRowFn PickY422Row();
YuvRowFn PickY444Row();
YuvRowFn PickY800Row();
Y160RowFn PickY160Row();
Y160Row16Fn PickY160Row16();

}  // namespace tarvik
