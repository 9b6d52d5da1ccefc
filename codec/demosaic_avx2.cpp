// Interior of the demosaic with AVX2: 32 pixels per step, then 16 with SSSE3 for short rows.
#include <immintrin.h>

#include "demosaic_simd.h"

namespace tarvik {
namespace {

// Sixteen 16-bit lanes (32 samples when loaded as bytes).
struct V256 {
  static constexpr int kLanes = 16;
  __m256i v;

  static V256 Evens(const uint8_t* p) {
    return {_mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                             _mm256_set1_epi16(0x00FF))};
  }
  static V256 Set1(int k) { return {_mm256_set1_epi16(short(k))}; }
};

inline V256 operator+(V256 a, V256 b) { return {_mm256_add_epi16(a.v, b.v)}; }
inline V256 operator-(V256 a, V256 b) { return {_mm256_sub_epi16(a.v, b.v)}; }
inline V256 operator>>(V256 a, int n) { return {_mm256_srli_epi16(a.v, n)}; }
inline V256 operator*(V256 a, int k) {
  return {_mm256_mullo_epi16(a.v, _mm256_set1_epi16(short(k)))};
}
inline V256 Max0(V256 a) { return {_mm256_max_epi16(a.v, _mm256_setzero_si256())}; }
inline V256 Min255(V256 a) { return {_mm256_min_epi16(a.v, _mm256_set1_epi16(255))}; }
inline V256 Gain(V256 v, V256 g) {
  return {_mm256_mulhi_epu16(_mm256_slli_epi16(v.v, 6), g.v)};
}
// Within each 128-bit lane: the even columns' 8 bytes, then the odd columns'.
inline V256 PackBytes(V256 even, V256 odd) { return {_mm256_packus_epi16(even.v, odd.v)}; }

inline __m256i Select(__m256i v, const signed char* selector) {
  return _mm256_shuffle_epi8(
      v, _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(selector))));
}

// Writes 32 pixels (96 bytes). The shuffles work within each 128-bit half, so each half
// yields the 48 bytes of its own 16 pixels; the permutes put the six pieces in order.
inline void StoreBgrAvx2(uint8_t* out, V256 packedB, V256 packedG, V256 packedR) {
  __m256i part[3];
  for (int j = 0; j < 3; ++j) {
    const auto& s = kBgrShuffle.select[j];
    part[j] = _mm256_or_si256(_mm256_or_si256(Select(packedB.v, s[0]), Select(packedG.v, s[1])),
                              Select(packedR.v, s[2]));
  }
  __m256i* dst = reinterpret_cast<__m256i*>(out);
  _mm256_storeu_si256(dst + 0, _mm256_permute2x128_si256(part[0], part[1], 0x20));
  _mm256_storeu_si256(dst + 1, _mm256_permute2x128_si256(part[2], part[0], 0x30));
  _mm256_storeu_si256(dst + 2, _mm256_permute2x128_si256(part[1], part[2], 0x31));
}

template <class Kernel, RowKind kKind>
int InteriorAvx2(const InteriorRow& row, int begin, int end) {
  const int x = InteriorSimd<V256, StoreBgrAvx2, Kernel, kKind>(row, begin, end);
  return InteriorSimd<V128, StoreBgrSsse3, Kernel, kKind>(row, x, end);
}

}  // namespace

const InteriorTable kInteriorAvx2 = {
    {InteriorAvx2<Kernel3x3, kRowGB>, InteriorAvx2<Kernel3x3, kRowRG>,
     InteriorAvx2<Kernel3x3, kRowBG>, InteriorAvx2<Kernel3x3, kRowGR>},
    {InteriorAvx2<Kernel5x5, kRowGB>, InteriorAvx2<Kernel5x5, kRowRG>,
     InteriorAvx2<Kernel5x5, kRowBG>, InteriorAvx2<Kernel5x5, kRowGR>},
};

}  // namespace tarvik
