// SIMD twins of the YUV and mono row functions (x86 only). Each one converts the widest
// multiple of its step and leaves the rest of the row to the next narrower twin or to the
// _C function, so every twin takes any width and equals the _C function byte for byte.
#pragma once

#include <cstdint>

#include "simd_masks.h"

namespace tarvik {

// Fixed-point chroma terms. With x = 2 * (c - 128) and MulHrs(x, k) = (x * k + 0x4000) >> 15
// (what pmulhrsw computes), MulHrs(x, k) equals the colour table entry for every c in 0..255,
// except kBFromU at c = 3 (x = -250), the one exact half there, which is one higher than MulHrs
// gives. The unit tests prove this over all 256 values.
constexpr int16_t kBFromUMul = 29033;  // 1.772 * 2^14
constexpr int16_t kGFromUMul = 5638;   // 0.34414 * 2^14
constexpr int16_t kGFromVMul = 11700;  // 0.71414 * 2^14
constexpr int16_t kRFromVMul = 22970;  // 1.402 * 2^14
constexpr int16_t kBFromUTieX = -250;

// pshufb mask for output bytes 16k..16k+15 of 16 grey pixels (each byte three times).
constexpr ByteMask GreyChunkMask(int k) {
  ByteMask m{};
  for (int i = 0; i < 16; ++i) m[i] = int8_t((16 * k + i) / 3);
  return m;
}

// pshufb mask for output bytes 16k..16k+15 of Y160 16-bit-setting pixels (MSB, LSB, 0) read
// from source bytes starting at 8k (k = 0, 1, 2 cover 16 pixels from 32 source bytes).
constexpr ByteMask Y160Row16ChunkMask(int k) {
  ByteMask m{};
  for (int i = 0; i < 16; ++i) {
    int o = 16 * k + i;
    m[i] = int8_t(o % 3 == 2 ? -128 : 2 * (o / 3) + o % 3 - 8 * k);
  }
  return m;
}

// Y444 without planes: pshufb mask turning four pixels (U Y V each) at byte off of a 16-byte
// lane into the 16-bit words U0 V0 U1 V1 U2 V2 U3 V3, each with the pixel's luma as its high
// byte.
constexpr ByteMask Y444ChromaLumaWords(int off) {
  ByteMask m{};
  for (int j = 0; j < 8; ++j) {
    m[2 * j] = int8_t(off + 3 * (j / 2) + (j % 2) * 2);
    m[2 * j + 1] = int8_t(off + 3 * (j / 2) + 1);
  }
  return m;
}
// ...and the pshufb mask from the packed bytes B0 R0 B1 R1 B2 R2 B3 R3 G0 - G1 - G2 - G3 - to
// the four pixels blue-green-red (12 bytes, then zeros).
constexpr ByteMask Y444BgrOrder() {
  ByteMask m{};
  for (int i = 0; i < 16; ++i) {
    const int p = i / 3, ch = i % 3;
    m[i] = int8_t(i >= 12 ? -128 : ch == 1 ? 8 + 2 * p : 2 * p + ch / 2);
  }
  return m;
}

void Y422Row_SSE2(const uint8_t* src, uint8_t* dst, int width);
void Y800Row_SSE2(const uint8_t* src, uint8_t* dst, int width);
void Y160Row_SSE2(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width, int shift);
void Y160Row16_SSE2(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width);

void Y411Row_SSSE3(const uint8_t* src, uint8_t* dst, int width);
void Y422Row_SSSE3(const uint8_t* src, uint8_t* dst, int width);
void Y444Row_SSSE3(const uint8_t* src, uint8_t* dst, int width);
void Y800Row_SSSE3(const uint8_t* src, uint8_t* dst, int width);
void Y160Row_SSSE3(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width, int shift);
void Y160Row16_SSSE3(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width);

void Y411Row_AVX2(const uint8_t* src, uint8_t* dst, int width);
void Y422Row_AVX2(const uint8_t* src, uint8_t* dst, int width);
void Y444Row_AVX2(const uint8_t* src, uint8_t* dst, int width);
void Y800Row_AVX2(const uint8_t* src, uint8_t* dst, int width);
void Y160Row_AVX2(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width, int shift);
void Y160Row16_AVX2(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width);

}  // namespace tarvik
