// 16-bit mosaics with AVX2, in eight 32-bit lanes. The 3x3 and 5x5 interior: the even columns
// of a step in one vector and the odd ones in another (each tap one unaligned load of 16
// samples, the odd one of each pair masked off), through the kernels' formulas, the gains, and
// out as blue-green-red samples. The directional kernel: its steps on eight pixels in order.
// Included only by demosaic_avx2.cpp.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "demosaic_directional_steps.h"
#include "demosaic_interior.h"
#include "demosaic_kernels.h"

namespace tarvik {
namespace {  // see demosaic_kernels.h

// Eight 32-bit lanes, one pixel each: the interiors above and the directional kernel's steps.
struct D256 {
  static constexpr int kLanes = 1;
  static constexpr bool kPixelPerLane = true;
  __m256i v;
  static D256 Set16(int k) { return {_mm256_set1_epi32(k)}; }
  // -1 in lanes 0, 2, 4, 6 (even) or 1, 3, 5, 7.
  static D256 EvenLanes(bool even) {
    return {even ? _mm256_set1_epi64x(0xFFFFFFFF)
                 : _mm256_set1_epi64x(int64_t(0xFFFFFFFF00000000u))};
  }
};
inline D256 operator+(D256 a, D256 b) { return {_mm256_add_epi32(a.v, b.v)}; }
inline D256 operator-(D256 a, D256 b) { return {_mm256_sub_epi32(a.v, b.v)}; }
inline D256 operator*(D256 a, int k) { return {_mm256_mullo_epi32(a.v, _mm256_set1_epi32(k))}; }
// Shifted values are non-negative (demosaic_kernels.h).
inline D256 operator>>(D256 a, int n) { return {_mm256_srli_epi32(a.v, n)}; }
inline D256 Max0(D256 a) { return {_mm256_max_epi32(a.v, _mm256_setzero_si256())}; }
inline D256 MinTo(D256 a, int top) { return {_mm256_min_epi32(a.v, _mm256_set1_epi32(top))}; }
inline D256 ClampTo(D256 a, int top) { return MinTo(Max0(a), top); }
inline D256 operator&(D256 a, D256 b) { return {_mm256_and_si256(a.v, b.v)}; }
inline D256 operator|(D256 a, D256 b) { return {_mm256_or_si256(a.v, b.v)}; }
inline D256 operator^(D256 a, D256 b) { return {_mm256_xor_si256(a.v, b.v)}; }
inline D256 operator<<(D256 a, int n) { return {_mm256_slli_epi32(a.v, n)}; }
inline D256 MulLo(D256 a, D256 b) { return {_mm256_mullo_epi32(a.v, b.v)}; }
inline D256 Sra(D256 a, int n) { return {_mm256_srai_epi32(a.v, n)}; }
inline D256 Abs(D256 a) { return {_mm256_abs_epi32(a.v)}; }
// a, b >= 0.
inline D256 SubsU(D256 a, D256 b) { return Max0(a - b); }
inline D256 CmpEq(D256 a, D256 b) { return {_mm256_cmpeq_epi32(a.v, b.v)}; }
inline D256 AndNot(D256 a, D256 b) { return {_mm256_andnot_si256(a.v, b.v)}; }
inline D256 LoadWords(D256, const int32_t* p) {
  return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
}
inline void StoreWords(int32_t* p, D256 a) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v);
}

// Samples p[0], p[2], ..., p[14] and p[1], p[3], ..., p[15] as 32-bit lanes.
inline D256 EvenSamples(const uint16_t* p) {
  return {_mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                           _mm256_set1_epi32(0xFFFF))};
}

// min(top, (v * g) >> 10); v * g < 2^31 for samples and factors in range.
inline D256 Gain16(D256 v, __m256i g, __m256i top) {
  return {_mm256_min_epu32(_mm256_srli_epi32(_mm256_mullo_epi32(v.v, g), 10), top)};
}

// Eight pixels of the directional kernel's colours with the gains, as blue-green-red samples.
inline void StoreColours(uint16_t* dst, Bgr<D256> c, const uint16_t gain[3], int top) {
  const __m256i max = _mm256_set1_epi32(top);
  alignas(32) int32_t v[3][8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(v[0]),
                     Gain16(c.b, _mm256_set1_epi32(gain[0]), max).v);
  _mm256_store_si256(reinterpret_cast<__m256i*>(v[1]),
                     Gain16(c.g, _mm256_set1_epi32(gain[1]), max).v);
  _mm256_store_si256(reinterpret_cast<__m256i*>(v[2]),
                     Gain16(c.r, _mm256_set1_epi32(gain[2]), max).v);
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 3; ++k) dst[3 * i + k] = uint16_t(v[k][i]);
}

template <class Kernel, RowKind kKind>
int Interior16Avx2(const InteriorRow16& row, int begin, int end) {
  constexpr int kStep = 16;
  if (end - begin < kStep) return begin;
  const __m256i top = _mm256_set1_epi32(row.top);
  const __m256i gain[3] = {_mm256_set1_epi32(row.gain[0]), _mm256_set1_epi32(row.gain[1]),
                           _mm256_set1_epi32(row.gain[2])};
  // Channels of the row's sites and of the other chroma, as output offsets.
  constexpr int kRow = BlueRow(kKind) ? 0 : 2, kOther = 2 - kRow;
  for (int x = begin;; x = std::min(x + kStep, end - kStep)) {
    const uint16_t* const* src = row.src + 2;  // src[dy] is the row dy below
    const Taps<D256> even =
        GatherTaps<D256>([&](int dy, int dx) { return EvenSamples(src[dy] + x + dx); });
    const Taps<D256> odd =
        GatherTaps<D256>([&](int dy, int dx) { return EvenSamples(src[dy] + x + 1 + dx); });
    const SiteValues<D256> e = InteriorSite<Kernel, GreenAtEven(kKind)>(even, row.top);
    const SiteValues<D256> o = InteriorSite<Kernel, !GreenAtEven(kKind)>(odd, row.top);
    alignas(32) int32_t v[2][3][8];  // [odd][channel][pixel pair]
    auto put = [&](int half, const SiteValues<D256>& s) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(v[half][kRow]),
                         Gain16(s.row, gain[kRow], top).v);
      _mm256_store_si256(reinterpret_cast<__m256i*>(v[half][1]), Gain16(s.green, gain[1], top).v);
      _mm256_store_si256(reinterpret_cast<__m256i*>(v[half][kOther]),
                         Gain16(s.other, gain[kOther], top).v);
    };
    put(0, e);
    put(1, o);
    uint16_t* dst = row.dst + 3 * x;
    for (int i = 0; i < 16; ++i)
      for (int c = 0; c < 3; ++c) dst[3 * i + c] = uint16_t(v[i & 1][c][i >> 1]);
    if (x + kStep >= end) break;
  }
  return end;
}

}  // namespace
}  // namespace tarvik

#define TARVIK_INTERIOR16_TABLE                                                \
  {                                                                            \
    {Interior16Avx2<Kernel3x3, kRowGB>, Interior16Avx2<Kernel3x3, kRowRG>,     \
     Interior16Avx2<Kernel3x3, kRowBG>, Interior16Avx2<Kernel3x3, kRowGR>},    \
    {                                                                          \
      Interior16Avx2<Kernel5x5, kRowGB>, Interior16Avx2<Kernel5x5, kRowRG>,    \
          Interior16Avx2<Kernel5x5, kRowBG>, Interior16Avx2<Kernel5x5, kRowGR> \
    }                                                                          \
  }
