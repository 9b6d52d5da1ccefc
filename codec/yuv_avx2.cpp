// AVX2 row functions: the steps of yuv_simd_steps.h on two 128-bit lanes. The loads place
// pixels 0-15 of a 32-pixel block in the low lane and 16-31 in the high lane once packed to
// bytes; the stores put the six 16-byte output chunks back in order. Rows shorter than a
// block go to SSSE3.
#include <immintrin.h>

#include <cstring>

#include "yuv_simd_steps.h"

namespace tarvik {
namespace {

inline __m128i Load128(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store128(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Two 128-bit lanes.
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

inline void Store(uint8_t* p, V256 a) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), a.v);
}
// Chunks c0 (output bytes 0-15 in the low lane, 48-63 in the high lane), c1, c2 to 96 bytes.
inline void StoreLaneChunks(uint8_t* p, V256 c0, V256 c1, V256 c2) {
  Store(p, {_mm256_permute2x128_si256(c0.v, c1.v, 0x20)});
  Store(p + 32, {_mm256_permute2x128_si256(c2.v, c0.v, 0x30)});
  Store(p + 64, {_mm256_permute2x128_si256(c1.v, c2.v, 0x31)});
}

inline V256 operator+(V256 a, V256 b) { return {_mm256_add_epi16(a.v, b.v)}; }
inline V256 operator-(V256 a, V256 b) { return {_mm256_sub_epi16(a.v, b.v)}; }
inline V256 operator&(V256 a, V256 b) { return {_mm256_and_si256(a.v, b.v)}; }
inline V256 operator|(V256 a, V256 b) { return {_mm256_or_si256(a.v, b.v)}; }
inline V256 operator^(V256 a, V256 b) { return {_mm256_xor_si256(a.v, b.v)}; }
inline V256 operator>>(V256 a, int n) { return {_mm256_srli_epi16(a.v, n)}; }
inline V256 Srl(V256 a, __m128i count) { return {_mm256_srl_epi16(a.v, count)}; }
inline V256 CmpEq(V256 a, V256 b) { return {_mm256_cmpeq_epi16(a.v, b.v)}; }
inline V256 PackUs(V256 a, V256 b) { return {_mm256_packus_epi16(a.v, b.v)}; }
inline V256 Add32(V256 a, V256 b) { return {_mm256_add_epi32(a.v, b.v)}; }
inline V256 MAdd(V256 a, V256 b) { return {_mm256_madd_epi16(a.v, b.v)}; }
inline V256 Shuffle(V256 a, V256 mask) { return {_mm256_shuffle_epi8(a.v, mask.v)}; }
inline V256 Shuffle(V256 a, const ByteMask& m) { return Shuffle(a, V256::Mask(m)); }
inline V256 MulHrs(V256 a, V256 b) { return {_mm256_mulhrs_epi16(a.v, b.v)}; }
inline V256 MAddUbs(V256 a, V256 b) { return {_mm256_maddubs_epi16(a.v, b.v)}; }

// Pixels 0-3 in the low lane, 4-7 in the high one: 24 bytes, plus four more of no use.
inline void StoreY444Group(uint8_t* dst, V256 a) {
  Store128(dst, _mm256_castsi256_si128(a.v));
  Store128(dst + 12, _mm256_extracti128_si256(a.v, 1));
}

// The lane-chunk stores of the generic steps cost a permute per chunk. The grey and the
// 16-bit steps do better with a mask per lane: a permute ahead of the shuffles, or loads
// that already bring each chunk's source into its lane.
template <>
void StoreGrey<V256>(uint8_t* dst, V256 a) {
  const V256 lo{_mm256_permute2x128_si256(a.v, a.v, 0x00)};
  const V256 hi{_mm256_permute2x128_si256(a.v, a.v, 0x11)};
  Store(dst, Shuffle(lo, V256::Mask(kGrey[0], kGrey[1])));
  Store(dst + 32, Shuffle(a, V256::Mask(kGrey[2], kGrey[0])));
  Store(dst + 64, Shuffle(hi, V256::Mask(kGrey[1], kGrey[2])));
}

// Output chunk j comes from the source at 8j for j < 3 and 32 + 8(j-3) for the rest.
template <>
void Y160Row16Block<V256>(const uint8_t* src, uint8_t* dst) {
  Store(dst, Shuffle(V256::Load2(src, src + 8), V256::Mask(kY160Row16[0], kY160Row16[1])));
  Store(dst + 32,
        Shuffle(V256::Load2(src + 16, src + 32), V256::Mask(kY160Row16[2], kY160Row16[0])));
  Store(dst + 64,
        Shuffle(V256::Load2(src + 40, src + 48), V256::Mask(kY160Row16[1], kY160Row16[2])));
}

}  // namespace

void Y422Row_AVX2(const uint8_t* src, uint8_t* dst, int width) {
  Y422RowSimd<V256, Y422Row_SSSE3>(src, dst, width);
}

void Y411Row_AVX2(const uint8_t* src, uint8_t* dst, int width) {
  Y411RowSimd<V256, Y411Row_SSSE3>(src, dst, width);
}

// Groups of eight pixels. A group in the middle of the row is one 32-byte load from four
// bytes before it (pixels 0-3 at byte 4 of the low lane, 4-7 at byte 0 of the high one) and
// writes four bytes past its end, which the next group overwrites; the first and the last group
// of the row keep to the row. Source and output rows must not overlap.
void Y444Row_AVX2(const uint8_t* src, uint8_t* dst, int width) {
  const Y444Consts<V256> k;
  int x = 0;
  if (width >= 10) {
    StoreY444Group(dst, Y444Bgr(k, Shuffle(V256::Load2(src, src + 12), kY444Words0)));
    const V256 words = V256::Mask(kY444Words4, kY444Words0);
    for (x = 8; x + 10 <= width; x += 8)
      StoreY444Group(dst + 3 * x, Y444Bgr(k, Shuffle(V256::Load(src + 3 * x - 4), words)));
  }
  if (x + 8 <= width) {
    // Pixels 4-7 at byte 4 of a load 8 bytes in; the high lane's 12 bytes stored as 8 + 4.
    const __m256i v = Y444Bgr(k, Shuffle(V256::Load2(src + 3 * x, src + 3 * x + 8),
                                         V256::Mask(kY444Words0, kY444Words4)))
                          .v;
    __m128i hi = _mm256_extracti128_si256(v, 1);
    Store128(dst + 3 * x, _mm256_castsi256_si128(v));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 3 * x + 12), hi);
    int32_t last = _mm_extract_epi32(hi, 2);
    std::memcpy(dst + 3 * x + 20, &last, 4);
    x += 8;
  }
  Y444Row_SSSE3(src + 3 * x, dst + 3 * x, width - x);
}

void Y800Row_AVX2(const uint8_t* src, uint8_t* dst, int width) {
  Y800RowSimd<V256, Y800Row_SSSE3>(src, dst, width);
}

void Y160Row_AVX2(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width, int shift) {
  Y160RowSimd<V256, Y160Row_SSSE3>(src, dst, scratch, width, shift);
}

void Y160Row16_AVX2(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width) {
  Y160Row16Simd<V256, Y160Row16_SSSE3>(src, dst, scratch, width);
}

}  // namespace tarvik
