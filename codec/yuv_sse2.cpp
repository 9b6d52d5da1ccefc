// SSE2 row functions, for processors without SSSE3: the steps of yuv_simd_steps.h on one
// 128-bit lane, with what needs pshufb done another way. The rounding multiply is built from
// pmulhw/pmullw, the word moves from pshuflw/pshufhw, and the pixels are packed into 32-bit
// lanes and squeezed to three bytes each. Y411 and Y444 have no SSE2 twin: without pshufb,
// splitting their groups costs what the scalar code costs.
#include "yuv_simd_steps.h"

namespace tarvik {
namespace {

// (x * k + 0x4000) >> 15 per 16-bit word, as pmulhrsw: with p = x * k = hi * 65536 + lo,
// that is 2 * hi + ((lo >> 14) + 1) / 2. Our products stay far below 2^30, so 2 * hi cannot
// wrap.
inline V128 MulHrs(V128 x, V128 k) {
  __m128i hi = _mm_mulhi_epi16(x.v, k.v);
  __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(x.v, k.v), 14);
  return {_mm_add_epi16(_mm_add_epi16(hi, hi), _mm_avg_epu16(lo, _mm_setzero_si128()))};
}

template <int imm>
inline V128 ShuffleWords(V128 a) {
  return {_mm_shufflehi_epi16(_mm_shufflelo_epi16(a.v, imm), imm)};
}

template <>
V128 SwapWordPairs<V128>(V128 a) {
  return ShuffleWords<0xB1>(a);
}
template <>
V128 DupEvenWords<V128>(V128 a) {
  return ShuffleWords<0xA0>(a);
}
template <>
V128 DupOddWords<V128>(V128 a) {
  return ShuffleWords<0xF5>(a);
}
template <>
V128 ByteSwapWords<V128>(V128 a) {
  return (a << 8) | (a >> 8);
}

template <>
void StoreGrey<V128>(uint8_t* dst, V128 a) {
  __m128i w0 = _mm_unpacklo_epi8(a.v, a.v), w1 = _mm_unpackhi_epi8(a.v, a.v);
  StorePixels32(dst, _mm_unpacklo_epi16(w0, w0), _mm_unpackhi_epi16(w0, w0),
                _mm_unpacklo_epi16(w1, w1), _mm_unpackhi_epi16(w1, w1));
}

// Each sample's bytes MSB, LSB are already blue, green; red is the zero above them.
template <>
void Y160Row16Block<V128>(const uint8_t* src, uint8_t* dst) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = V128::Load(src).v, b = V128::Load(src + 16).v;
  StorePixels32(dst, _mm_unpacklo_epi16(a, zero), _mm_unpackhi_epi16(a, zero),
                _mm_unpacklo_epi16(b, zero), _mm_unpackhi_epi16(b, zero));
}

}  // namespace

void Y422Row_SSE2(const uint8_t* src, uint8_t* dst, int width) {
  Y422RowSimd<V128, Y422Row_C>(src, dst, width);
}

void Y800Row_SSE2(const uint8_t* src, uint8_t* dst, int width) {
  Y800RowSimd<V128, Y800Row_C>(src, dst, width);
}

void Y160Row_SSE2(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width, int shift) {
  Y160RowSimd<V128, Y160Row_C>(src, dst, scratch, width, shift);
}

void Y160Row16_SSE2(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width) {
  Y160Row16Simd<V128, Y160Row16_C>(src, dst, scratch, width);
}

}  // namespace tarvik
