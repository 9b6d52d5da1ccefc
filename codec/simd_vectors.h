// The vector types of the SIMD paths and the steps the YUV rows and the demosaic share. A
// vector is kLanes 128-bit lanes (V128: one, V256: two) of 16-bit words; like pshufb and the
// packs, every operation works within each lane. Output is written as 16 pixels (48 bytes) per
// lane: StoreLaneChunks puts the lanes' runs back in order.
// Included only by the *_sse2/_ssse3/_avx2 files, each compiled for its own instruction set.
#pragma once

#include <emmintrin.h>
#if defined(__SSSE3__)
#include <tmmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include <cstdint>
#include <cstring>

#include "simd_masks.h"

namespace tarvik {

namespace {  // one copy per instruction set: the linker must not mix them

struct V128 {
  static constexpr int kLanes = 1;
  __m128i v;

  static V128 Load(const uint8_t* p) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
  }
  // Lane i from p + i * stride.
  static V128 LoadLanes(const uint8_t* p, int /*stride*/) { return Load(p); }
  // The same mask in every lane.
  static V128 Mask(const ByteMask& m) { return Load(reinterpret_cast<const uint8_t*>(m.data())); }
  static V128 Set16(int k) { return {_mm_set1_epi16(short(k))}; }
  static V128 Set32(int32_t k) { return {_mm_set1_epi32(k)}; }
};

inline void Store(uint8_t* p, V128 a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.v); }
// Chunk k of lane i to p + 48 * i + 16 * k.
inline void StoreLaneChunks(uint8_t* p, V128 c0, V128 c1, V128 c2) {
  Store(p, c0);
  Store(p + 16, c1);
  Store(p + 32, c2);
}

// On 16-bit words, but for the bitwise operators, Add32, MAdd (pmaddwd: 32-bit sums of word
// pairs) and PackUs (to bytes, saturated).
inline V128 operator+(V128 a, V128 b) { return {_mm_add_epi16(a.v, b.v)}; }
inline V128 operator-(V128 a, V128 b) { return {_mm_sub_epi16(a.v, b.v)}; }
inline V128 operator*(V128 a, int k) { return {_mm_mullo_epi16(a.v, _mm_set1_epi16(short(k)))}; }
inline V128 operator&(V128 a, V128 b) { return {_mm_and_si128(a.v, b.v)}; }
inline V128 operator|(V128 a, V128 b) { return {_mm_or_si128(a.v, b.v)}; }
inline V128 operator^(V128 a, V128 b) { return {_mm_xor_si128(a.v, b.v)}; }
inline V128 operator<<(V128 a, int n) { return {_mm_slli_epi16(a.v, n)}; }
inline V128 operator>>(V128 a, int n) { return {_mm_srli_epi16(a.v, n)}; }
inline V128 Srl(V128 a, __m128i count) { return {_mm_srl_epi16(a.v, count)}; }
inline V128 CmpEq(V128 a, V128 b) { return {_mm_cmpeq_epi16(a.v, b.v)}; }
inline V128 Max0(V128 a) { return {_mm_max_epi16(a.v, _mm_setzero_si128())}; }
inline V128 Min255(V128 a) { return {_mm_min_epi16(a.v, _mm_set1_epi16(255))}; }
inline V128 MulHiU(V128 a, V128 b) { return {_mm_mulhi_epu16(a.v, b.v)}; }
inline V128 PackUs(V128 a, V128 b) { return {_mm_packus_epi16(a.v, b.v)}; }
inline V128 Add32(V128 a, V128 b) { return {_mm_add_epi32(a.v, b.v)}; }
inline V128 MAdd(V128 a, V128 b) { return {_mm_madd_epi16(a.v, b.v)}; }

// 16-bit words of the directional demosaic's planes, and the word steps only it uses.
inline V128 LoadWords(V128, const int16_t* p) {
  return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
}
inline void StoreWords(int16_t* p, V128 a) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), a.v); }
inline V128 MulLo(V128 a, V128 b) { return {_mm_mullo_epi16(a.v, b.v)}; }
inline V128 Sra(V128 a, int n) { return {_mm_srai_epi16(a.v, n)}; }
inline V128 Abs(V128 a) { return {_mm_max_epi16(a.v, _mm_sub_epi16(_mm_setzero_si128(), a.v))}; }
inline V128 SubsU(V128 a, V128 b) { return {_mm_subs_epu16(a.v, b.v)}; }
inline V128 AndNot(V128 a, V128 b) { return {_mm_andnot_si128(a.v, b.v)}; }
// Two vectors of words to bytes in the order of their words.
inline V128 PackInOrder(V128 a, V128 b) { return PackUs(a, b); }

#if defined(__SSSE3__)
inline V128 Shuffle(V128 a, V128 mask) { return {_mm_shuffle_epi8(a.v, mask.v)}; }
inline V128 Shuffle(V128 a, const ByteMask& m) { return Shuffle(a, V128::Mask(m)); }
// (a * b + 0x4000) >> 15.
inline V128 MulHrs(V128 a, V128 b) { return {_mm_mulhrs_epi16(a.v, b.v)}; }
inline V128 MAddUbs(V128 a, V128 b) { return {_mm_maddubs_epi16(a.v, b.v)}; }
#endif

#if defined(__AVX2__)
inline __m128i Load128(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store128(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

struct V256 {
  static constexpr int kLanes = 2;
  __m256i v;

  static V256 Load(const uint8_t* p) {
    return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
  }
  // Low lane from lo, high lane from hi.
  static V256 Load2(const uint8_t* lo, const uint8_t* hi) {
    return {_mm256_inserti128_si256(_mm256_castsi128_si256(Load128(lo)), Load128(hi), 1)};
  }
  static V256 LoadLanes(const uint8_t* p, int stride) { return Load2(p, p + stride); }
  // The same 16-byte mask in both lanes, or mask a in the low lane and b in the high lane.
  static V256 Mask(const ByteMask& a) {
    return {_mm256_broadcastsi128_si256(Load128(reinterpret_cast<const uint8_t*>(a.data())))};
  }
  static V256 Mask(const ByteMask& a, const ByteMask& b) {
    return Load2(reinterpret_cast<const uint8_t*>(a.data()),
                 reinterpret_cast<const uint8_t*>(b.data()));
  }
  static V256 Set16(int k) { return {_mm256_set1_epi16(short(k))}; }
  static V256 Set32(int32_t k) { return {_mm256_set1_epi32(k)}; }
};

inline void Store(uint8_t* p, V256 a) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v); }
// Chunks c0 (output bytes 0-15 in the low lane, 48-63 in the high lane), c1, c2 to 96 bytes.
inline void StoreLaneChunks(uint8_t* p, V256 c0, V256 c1, V256 c2) {
  Store(p, {_mm256_permute2x128_si256(c0.v, c1.v, 0x20)});
  Store(p + 32, {_mm256_permute2x128_si256(c2.v, c0.v, 0x30)});
  Store(p + 64, {_mm256_permute2x128_si256(c1.v, c2.v, 0x31)});
}

inline V256 operator+(V256 a, V256 b) { return {_mm256_add_epi16(a.v, b.v)}; }
inline V256 operator-(V256 a, V256 b) { return {_mm256_sub_epi16(a.v, b.v)}; }
inline V256 operator*(V256 a, int k) {
  return {_mm256_mullo_epi16(a.v, _mm256_set1_epi16(short(k)))};
}
inline V256 operator&(V256 a, V256 b) { return {_mm256_and_si256(a.v, b.v)}; }
inline V256 operator|(V256 a, V256 b) { return {_mm256_or_si256(a.v, b.v)}; }
inline V256 operator^(V256 a, V256 b) { return {_mm256_xor_si256(a.v, b.v)}; }
inline V256 operator<<(V256 a, int n) { return {_mm256_slli_epi16(a.v, n)}; }
inline V256 operator>>(V256 a, int n) { return {_mm256_srli_epi16(a.v, n)}; }
inline V256 Srl(V256 a, __m128i count) { return {_mm256_srl_epi16(a.v, count)}; }
inline V256 CmpEq(V256 a, V256 b) { return {_mm256_cmpeq_epi16(a.v, b.v)}; }
inline V256 Max0(V256 a) { return {_mm256_max_epi16(a.v, _mm256_setzero_si256())}; }
inline V256 Min255(V256 a) { return {_mm256_min_epi16(a.v, _mm256_set1_epi16(255))}; }
inline V256 MulHiU(V256 a, V256 b) { return {_mm256_mulhi_epu16(a.v, b.v)}; }
inline V256 PackUs(V256 a, V256 b) { return {_mm256_packus_epi16(a.v, b.v)}; }
inline V256 Add32(V256 a, V256 b) { return {_mm256_add_epi32(a.v, b.v)}; }
inline V256 MAdd(V256 a, V256 b) { return {_mm256_madd_epi16(a.v, b.v)}; }
inline V256 Shuffle(V256 a, V256 mask) { return {_mm256_shuffle_epi8(a.v, mask.v)}; }
inline V256 Shuffle(V256 a, const ByteMask& m) { return Shuffle(a, V256::Mask(m)); }
inline V256 MulHrs(V256 a, V256 b) { return {_mm256_mulhrs_epi16(a.v, b.v)}; }
inline V256 MAddUbs(V256 a, V256 b) { return {_mm256_maddubs_epi16(a.v, b.v)}; }

inline V256 LoadWords(V256, const int16_t* p) {
  return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
}
inline void StoreWords(int16_t* p, V256 a) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v);
}
inline V256 MulLo(V256 a, V256 b) { return {_mm256_mullo_epi16(a.v, b.v)}; }
inline V256 Sra(V256 a, int n) { return {_mm256_srai_epi16(a.v, n)}; }
inline V256 Abs(V256 a) { return {_mm256_abs_epi16(a.v)}; }
inline V256 SubsU(V256 a, V256 b) { return {_mm256_subs_epu16(a.v, b.v)}; }
inline V256 AndNot(V256 a, V256 b) { return {_mm256_andnot_si256(a.v, b.v)}; }
inline V256 PackInOrder(V256 a, V256 b) {
  return {_mm256_permute4x64_epi64(_mm256_packus_epi16(a.v, b.v), 0xD8)};
}
#endif

// Four pixels, one per 32-bit element (bytes 0-2 wanted, byte 3 ignored), to 12 bytes followed
// by 4 zero bytes.
inline __m128i Squeeze(__m128i p) {
  const __m128i first = _mm_set1_epi64x(0xFFFFFF);
  const __m128i second = _mm_set1_epi64x(0xFFFFFF000000);
  __m128i t = _mm_or_si128(_mm_and_si128(p, first), _mm_and_si128(_mm_srli_epi64(p, 8), second));
  return _mm_or_si128(_mm_move_epi64(t),
                      _mm_slli_si128(_mm_unpackhi_epi64(t, _mm_setzero_si128()), 6));
}

// Sixteen pixels in four registers of four 32-bit elements to 48 bytes.
inline void StorePixels32(uint8_t* dst, __m128i p0, __m128i p1, __m128i p2, __m128i p3) {
  Store(dst, V128{Squeeze(p0)});
  Store(dst + 12, V128{Squeeze(p1)});
  Store(dst + 24, V128{Squeeze(p2)});
  __m128i last = Squeeze(p3);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 36), last);
  const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(last, 8));
  std::memcpy(dst + 44, &tail, 4);
}

#if defined(__SSSE3__)
template <PixelOrder kOrder>
constexpr ByteMask kBgrChunk[3][3] = {
    {BgrChunkMask(0, 0, kOrder), BgrChunkMask(0, 1, kOrder), BgrChunkMask(0, 2, kOrder)},
    {BgrChunkMask(1, 0, kOrder), BgrChunkMask(1, 1, kOrder), BgrChunkMask(1, 2, kOrder)},
    {BgrChunkMask(2, 0, kOrder), BgrChunkMask(2, 1, kOrder), BgrChunkMask(2, 2, kOrder)}};

// The blue, green and red bytes of 16 pixels per lane as 48 bytes per lane, in pixel order.
template <PixelOrder kOrder, class V>
void StoreBgr(uint8_t* dst, V b, V g, V r) {
  const auto& m = kBgrChunk<kOrder>;
  V c[3];
  for (int k = 0; k < 3; ++k)
    c[k] = Shuffle(b, m[k][0]) | Shuffle(g, m[k][1]) | Shuffle(r, m[k][2]);
  StoreLaneChunks(dst, c[0], c[1], c[2]);
}
#else
// Without pshufb: the bytes are interleaved to one pixel per 32-bit element and squeezed.
template <PixelOrder kOrder>
void StoreBgr(uint8_t* dst, V128 b, V128 g, V128 r) {
  if constexpr (kOrder == PixelOrder::kEvensThenOdds) {
    auto inOrder = [](V128 p) {
      return V128{_mm_unpacklo_epi8(p.v, _mm_unpackhi_epi64(p.v, p.v))};
    };
    b = inOrder(b), g = inOrder(g), r = inOrder(r);
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i bg0 = _mm_unpacklo_epi8(b.v, g.v), bg1 = _mm_unpackhi_epi8(b.v, g.v);
  const __m128i r0 = _mm_unpacklo_epi8(r.v, zero), r1 = _mm_unpackhi_epi8(r.v, zero);
  StorePixels32(dst, _mm_unpacklo_epi16(bg0, r0), _mm_unpackhi_epi16(bg0, r0),
                _mm_unpacklo_epi16(bg1, r1), _mm_unpackhi_epi16(bg1, r1));
}
#endif

}  // namespace
}  // namespace tarvik
