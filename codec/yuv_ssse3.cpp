// SSSE3 row functions: pshufb splits the packed layouts and builds the blue-green-red
// triplets, pmulhrsw computes the chroma terms exactly (see yuv_rows_simd.h). The steps are
// those of yuv_simd_steps.h on one 128-bit lane.
#include <tmmintrin.h>

#include <cstring>

#include "yuv_simd_steps.h"

namespace tarvik {

void Y422Row_SSSE3(const uint8_t* src, uint8_t* dst, int width) {
  Y422RowSimd<V128, Y422Row_C>(src, dst, width);
}

void Y411Row_SSSE3(const uint8_t* src, uint8_t* dst, int width) {
  Y411RowSimd<V128, Y411Row_C>(src, dst, width);
}

// Groups of four pixels, each a 16-byte load and a 16-byte store whose last four bytes the
// next group overwrites; the last group of the row loads from four bytes before it and
// stores 8 + 4 bytes, so that nothing past the row is touched. Source and output rows must
// not overlap.
void Y444Row_SSSE3(const uint8_t* src, uint8_t* dst, int width) {
  const Y444Consts<V128> k;
  int x = 0;
  for (; x + 6 <= width; x += 4)
    Store(dst + 3 * x, Y444Bgr(k, Shuffle(V128::Load(src + 3 * x), kY444Words0)));
  if (x >= 4 && x + 4 <= width) {
    const __m128i v = Y444Bgr(k, Shuffle(V128::Load(src + 3 * x - 4), kY444Words4)).v;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 3 * x), v);
    int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
    std::memcpy(dst + 3 * x + 8, &last, 4);
    x += 4;
  }
  Y444Row_C(src + 3 * x, dst + 3 * x, width - x);
}

void Y800Row_SSSE3(const uint8_t* src, uint8_t* dst, int width) {
  Y800RowSimd<V128, Y800Row_C>(src, dst, width);
}

void Y160Row_SSSE3(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width, int shift) {
  Y160RowSimd<V128, Y160Row_C>(src, dst, scratch, width, shift);
}

void Y160Row16_SSSE3(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width) {
  Y160Row16Simd<V128, Y160Row16_C>(src, dst, scratch, width);
}

}  // namespace tarvik
