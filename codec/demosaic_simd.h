// The interior step of the SIMD paths, generic over the vector type. A step computes 2*kLanes
// pixels as two halves in 16-bit lanes, the even columns and the odd ones: each tap of a half
// is one unaligned load with the odd bytes masked off, so no lane shifting is needed. Both
// halves go through the kernel's formulas, are packed to bytes (evens then odds in each
// 128-bit lane) and stored with the instruction set's own interleave.
// Included only by the demosaic_<isa>.cpp files.
#pragma once

#include <emmintrin.h>
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif

#include <algorithm>

#include "demosaic_interior.h"
#include "demosaic_kernels.h"

namespace tarvik {
namespace {  // see demosaic_kernels.h: one copy per instruction set

// Eight 16-bit lanes (sixteen samples when loaded as bytes).
struct V128 {
  static constexpr int kLanes = 8;
  __m128i v;

  // Samples p[0], p[2], ..., p[14].
  static V128 Evens(const uint8_t* p) {
    return {_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                          _mm_set1_epi16(0x00FF))};
  }
  static V128 Set1(int k) { return {_mm_set1_epi16(short(k))}; }
};

inline V128 operator+(V128 a, V128 b) { return {_mm_add_epi16(a.v, b.v)}; }
inline V128 operator-(V128 a, V128 b) { return {_mm_sub_epi16(a.v, b.v)}; }
inline V128 operator>>(V128 a, int n) { return {_mm_srli_epi16(a.v, n)}; }
inline V128 operator*(V128 a, int k) { return {_mm_mullo_epi16(a.v, _mm_set1_epi16(short(k)))}; }
inline V128 Max0(V128 a) { return {_mm_max_epi16(a.v, _mm_setzero_si128())}; }
inline V128 Min255(V128 a) { return {_mm_min_epi16(a.v, _mm_set1_epi16(255))}; }
// ApplyGain before its clamp: (v << 6) * g >> 16 is (v * g) >> 10, at most 16320.
inline V128 Gain(V128 v, V128 g) { return {_mm_mulhi_epu16(_mm_slli_epi16(v.v, 6), g.v)}; }
// Clamps at 255 and packs: the even columns' 8 bytes, then the odd columns'.
inline V128 PackBytes(V128 even, V128 odd) { return {_mm_packus_epi16(even.v, odd.v)}; }

// Writes 16 pixels (48 bytes) from packed blue, green and red bytes.
inline void StoreBgrSse2(uint8_t* out, V128 packedB, V128 packedG, V128 packedR) {
  auto columnOrder = [](__m128i p) { return _mm_unpacklo_epi8(p, _mm_unpackhi_epi64(p, p)); };
  const __m128i b = columnOrder(packedB.v), g = columnOrder(packedG.v), r = columnOrder(packedR.v);
  const __m128i zero = _mm_setzero_si128();
  const __m128i bgLo = _mm_unpacklo_epi8(b, g), bgHi = _mm_unpackhi_epi8(b, g);
  const __m128i rLo = _mm_unpacklo_epi8(r, zero), rHi = _mm_unpackhi_epi8(r, zero);
  // Four pixels of 0x00RRGGBB each -> 12 bytes at the bottom of the register.
  auto pack4 = [](__m128i p) {
    const __m128i q = _mm_or_si128(_mm_and_si128(p, _mm_set1_epi64x(0xFFFFFF)),
                                   _mm_and_si128(_mm_srli_epi64(p, 8),
                                                 _mm_set1_epi64x(0xFFFFFF000000)));
    return _mm_or_si128(_mm_move_epi64(q), _mm_slli_si128(_mm_srli_si128(q, 8), 6));
  };
  const __m128i p0 = pack4(_mm_unpacklo_epi16(bgLo, rLo));
  const __m128i p1 = pack4(_mm_unpackhi_epi16(bgLo, rLo));
  const __m128i p2 = pack4(_mm_unpacklo_epi16(bgHi, rHi));
  const __m128i p3 = pack4(_mm_unpackhi_epi16(bgHi, rHi));
  __m128i* dst = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(dst + 0, _mm_or_si128(p0, _mm_slli_si128(p1, 12)));
  _mm_storeu_si128(dst + 1, _mm_or_si128(_mm_srli_si128(p1, 4), _mm_slli_si128(p2, 8)));
  _mm_storeu_si128(dst + 2, _mm_or_si128(_mm_srli_si128(p2, 8), _mm_slli_si128(p3, 4)));
}

// Byte selectors that gather channel `ch` into output vector `j` of a 48-byte run of 16
// pixels: byte k of vector j is pixel (16j + k) / 3, channel (16j + k) % 3; pixel p sits at
// byte p / 2 of the packed bytes when even, 8 + p / 2 when odd; -128 selects zero.
struct BgrShuffle {
  alignas(16) signed char select[3][3][16];
};
constexpr BgrShuffle MakeBgrShuffle() {
  BgrShuffle t{};
  for (int j = 0; j < 3; ++j)
    for (int ch = 0; ch < 3; ++ch)
      for (int k = 0; k < 16; ++k) {
        const int i = 16 * j + k;
        const int pixel = i / 3;
        const int packed = pixel % 2 * 8 + pixel / 2;
        t.select[j][ch][k] = static_cast<signed char>(i % 3 == ch ? packed : -128);
      }
  return t;
}
constexpr BgrShuffle kBgrShuffle = MakeBgrShuffle();

#if defined(__SSSE3__)
inline __m128i Select(__m128i v, const signed char* selector) {
  return _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(selector)));
}

inline void StoreBgrSsse3(uint8_t* out, V128 packedB, V128 packedG, V128 packedR) {
  __m128i* dst = reinterpret_cast<__m128i*>(out);
  for (int j = 0; j < 3; ++j) {
    const auto& s = kBgrShuffle.select[j];
    const __m128i bg = _mm_or_si128(Select(packedB.v, s[0]), Select(packedG.v, s[1]));
    _mm_storeu_si128(dst + j, _mm_or_si128(bg, Select(packedR.v, s[2])));
  }
}
#endif

// The interior columns [begin, end) of one row, or none when fewer than one step. The last
// step may overlap the one before: pixels depend only on the source, so they come out equal.
template <class V, void (*kStore)(uint8_t*, V, V, V), class Kernel, RowKind kKind>
int InteriorSimd(const InteriorRow& row, int begin, int end) {
  constexpr int kStep = 2 * V::kLanes;
  if (end - begin < kStep) return begin;
  const V blueGain = V::Set1(row.gain[0]);
  const V greenGain = V::Set1(row.gain[1]);
  const V redGain = V::Set1(row.gain[2]);
  const V& rowGain = BlueRow(kKind) ? blueGain : redGain;
  const V& otherGain = BlueRow(kKind) ? redGain : blueGain;
  for (int x = begin;; x = std::min(x + kStep, end - kStep)) {
    const uint8_t* const* src = row.src + 2;  // src[dy] is the row dy below
    const Taps<V> even = GatherTaps<V>([&](int dy, int dx) { return V::Evens(src[dy] + x + dx); });
    const Taps<V> odd =
        GatherTaps<V>([&](int dy, int dx) { return V::Evens(src[dy] + x + 1 + dx); });
    const SiteValues<V> e = InteriorSite<Kernel, GreenAtEven(kKind)>(even);
    const SiteValues<V> o = InteriorSite<Kernel, !GreenAtEven(kKind)>(odd);
    const V rowColour = PackBytes(Gain(e.row, rowGain), Gain(o.row, rowGain));
    const V green = PackBytes(Gain(e.green, greenGain), Gain(o.green, greenGain));
    const V otherColour = PackBytes(Gain(e.other, otherGain), Gain(o.other, otherGain));
    if (BlueRow(kKind)) {
      kStore(row.dst + 3 * x, rowColour, green, otherColour);
    } else {
      kStore(row.dst + 3 * x, otherColour, green, rowColour);
    }
    if (x + kStep >= end) break;
  }
  return end;
}

}  // namespace
}  // namespace tarvik
