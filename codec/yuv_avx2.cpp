// AVX2 row functions: the steps of yuv_simd_steps.h on two 128-bit lanes. The loads place
// pixels 0-15 of a 32-pixel block in the low lane and 16-31 in the high lane once packed to
// bytes; the stores put the six 16-byte output chunks back in order. Rows shorter than a
// block go to SSSE3.
#include <cstring>

#include "yuv_simd_steps.h"

namespace tarvik {
namespace {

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
