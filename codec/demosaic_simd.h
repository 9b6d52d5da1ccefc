// The interior step of the SIMD paths, generic over the vector type. A step loads 2*kLanes
// samples of each row, splits them into even and odd columns in 16-bit lanes, applies the
// kernel's formulas to both halves and stores the pixels with the instruction set's own
// interleave. Included only by the demosaic_<isa>.cpp files.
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

  static V128 Load(const uint8_t* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
  }
  static V128 Set1(int k) { return {_mm_set1_epi16(short(k))}; }
};

inline V128 operator+(V128 a, V128 b) { return {_mm_add_epi16(a.v, b.v)}; }
inline V128 operator-(V128 a, V128 b) { return {_mm_sub_epi16(a.v, b.v)}; }
inline V128 operator>>(V128 a, int n) { return {_mm_srli_epi16(a.v, n)}; }
inline V128 operator*(V128 a, int k) { return {_mm_mullo_epi16(a.v, _mm_set1_epi16(short(k)))}; }
inline V128 Max0(V128 a) { return {_mm_max_epi16(a.v, _mm_setzero_si128())}; }
inline V128 Min255(V128 a) { return {_mm_min_epi16(a.v, _mm_set1_epi16(255))}; }
inline V128 EvenBytes(V128 a) { return {_mm_and_si128(a.v, _mm_set1_epi16(0x00FF))}; }
inline V128 OddBytes(V128 a) { return {_mm_srli_epi16(a.v, 8)}; }
// Even and odd columns (0..255 each) back into bytes in column order.
inline V128 Interleave(V128 even, V128 odd) {
  return {_mm_or_si128(even.v, _mm_slli_epi16(odd.v, 8))};
}
// ApplyGain: (v << 6) * g >> 16 is (v * g) >> 10, at most 16320, then clamped at 255.
inline V128 Gain(V128 v, V128 g) {
  return Min255({_mm_mulhi_epu16(_mm_slli_epi16(v.v, 6), g.v)});
}

// Writes 16 pixels (48 bytes) from blue, green and red bytes in column order.
inline void StoreBgrSse2(uint8_t* out, V128 b, V128 g, V128 r) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bgLo = _mm_unpacklo_epi8(b.v, g.v), bgHi = _mm_unpackhi_epi8(b.v, g.v);
  const __m128i rLo = _mm_unpacklo_epi8(r.v, zero), rHi = _mm_unpackhi_epi8(r.v, zero);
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

// Byte selectors that gather channel `ch` into output vector `j` of a 48-byte pixel run:
// byte k of vector j is pixel (16j + k) / 3, channel (16j + k) % 3; -128 selects zero.
struct BgrShuffle {
  alignas(16) signed char select[3][3][16];
};
constexpr BgrShuffle MakeBgrShuffle() {
  BgrShuffle t{};
  for (int j = 0; j < 3; ++j)
    for (int ch = 0; ch < 3; ++ch)
      for (int k = 0; k < 16; ++k) {
        const int i = 16 * j + k;
        t.select[j][ch][k] = static_cast<signed char>(i % 3 == ch ? i / 3 : -128);
      }
  return t;
}
constexpr BgrShuffle kBgrShuffle = MakeBgrShuffle();

#if defined(__SSSE3__)
inline __m128i Select(__m128i v, const signed char* selector) {
  return _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(selector)));
}

inline void StoreBgrSsse3(uint8_t* out, V128 b, V128 g, V128 r) {
  __m128i* dst = reinterpret_cast<__m128i*>(out);
  for (int j = 0; j < 3; ++j) {
    const auto& s = kBgrShuffle.select[j];
    _mm_storeu_si128(dst + j, _mm_or_si128(_mm_or_si128(Select(b.v, s[0]), Select(g.v, s[1])),
                                           Select(r.v, s[2])));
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
    // Loads at x-2, x and x+2 give every column offset from -2 to +2 for both halves.
    Taps<V> even, odd;
    {
      const uint8_t* p = row.src[2] + x;
      const V a = V::Load(p - 2), b = V::Load(p), c = V::Load(p + 2);
      even.w2 = EvenBytes(a), even.w = OddBytes(a), even.c = EvenBytes(b);
      even.e = OddBytes(b), even.e2 = EvenBytes(c);
      odd.w2 = OddBytes(a), odd.w = EvenBytes(b), odd.c = OddBytes(b);
      odd.e = EvenBytes(c), odd.e2 = OddBytes(c);
    }
    {
      const uint8_t* p = row.src[1] + x;
      const V a = V::Load(p - 2), b = V::Load(p), c = V::Load(p + 2);
      even.nw = OddBytes(a), even.n = EvenBytes(b), even.ne = OddBytes(b);
      odd.nw = EvenBytes(b), odd.n = OddBytes(b), odd.ne = EvenBytes(c);
    }
    {
      const uint8_t* p = row.src[3] + x;
      const V a = V::Load(p - 2), b = V::Load(p), c = V::Load(p + 2);
      even.sw = OddBytes(a), even.s = EvenBytes(b), even.se = OddBytes(b);
      odd.sw = EvenBytes(b), odd.s = OddBytes(b), odd.se = EvenBytes(c);
    }
    {
      const V up = V::Load(row.src[0] + x), down = V::Load(row.src[4] + x);
      even.n2 = EvenBytes(up), odd.n2 = OddBytes(up);
      even.s2 = EvenBytes(down), odd.s2 = OddBytes(down);
    }
    const SiteValues<V> e = InteriorSite<Kernel, GreenAtEven(kKind)>(even);
    const SiteValues<V> o = InteriorSite<Kernel, !GreenAtEven(kKind)>(odd);
    const V rowColour = Interleave(Gain(e.row, rowGain), Gain(o.row, rowGain));
    const V green = Interleave(Gain(e.green, greenGain), Gain(o.green, greenGain));
    const V otherColour = Interleave(Gain(e.other, otherGain), Gain(o.other, otherGain));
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
