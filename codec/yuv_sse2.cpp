// SSE2 row functions, for processors without SSSE3. Same arithmetic as the SSSE3 file; the
// rounding multiply is built from pmulhw/pmullw, and without pshufb the pixels are packed into
// 32-bit lanes and squeezed to three bytes each. Y411 and Y444 have no SSE2 twin: without
// pshufb, splitting their groups costs what the scalar code costs.
#include <emmintrin.h>

#include <cstring>

#include "yuv_rows.h"
#include "yuv_rows_simd.h"

namespace tarvik {
namespace {

inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// (x * k + 0x4000) >> 15 per 16-bit lane, as pmulhrsw: with p = x * k = hi * 65536 + lo,
// that is 2 * hi + ((lo >> 14) + 1) / 2. Our products stay far below 2^30, so 2 * hi cannot
// wrap.
inline __m128i MulHrs(__m128i x, __m128i k) {
  __m128i hi = _mm_mulhi_epi16(x, k);
  __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(x, k), 14);
  return _mm_add_epi16(_mm_add_epi16(hi, hi), _mm_avg_epu16(lo, _mm_setzero_si128()));
}

template <int imm>
inline __m128i ShuffleWords(__m128i v) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, imm), imm);
}

inline __m128i ChromaX(__m128i c) {
  return _mm_sub_epi16(_mm_add_epi16(c, c), _mm_set1_epi16(256));
}

struct Planes16 {
  __m128i b, g, r;
};

// 8 pixels sharing chroma in pairs: y luma, x = ChromaX of U V U V ...
inline Planes16 PairedPixels(__m128i y, __m128i x) {
  const __m128i kBR = _mm_set1_epi32(int32_t(uint16_t(kBFromUMul)) | (kRFromVMul << 16));
  const __m128i kG = _mm_set1_epi32(int32_t(uint16_t(kGFromUMul)) | (kGFromVMul << 16));
  const __m128i kTie = _mm_set1_epi32(int32_t(uint16_t(kBFromUTieX)) | (1 << 16));
  __m128i br = _mm_sub_epi16(MulHrs(x, kBR), _mm_cmpeq_epi16(x, kTie));
  __m128i g = MulHrs(x, kG);
  g = _mm_add_epi16(g, ShuffleWords<0xB1>(g));
  return {_mm_add_epi16(y, ShuffleWords<0xA0>(br)), _mm_sub_epi16(y, g),
          _mm_add_epi16(y, ShuffleWords<0xF5>(br))};
}

// Four pixels, one per 32-bit lane (bytes 0-2 wanted, byte 3 ignored), to 12 bytes followed
// by 4 zero bytes.
inline __m128i Squeeze(__m128i p) {
  const __m128i first = _mm_set1_epi64x(0xFFFFFF);
  const __m128i second = _mm_set1_epi64x(0xFFFFFF000000);
  __m128i t = _mm_or_si128(_mm_and_si128(p, first), _mm_and_si128(_mm_srli_epi64(p, 8), second));
  return _mm_or_si128(_mm_move_epi64(t),
                      _mm_slli_si128(_mm_unpackhi_epi64(t, _mm_setzero_si128()), 6));
}

// Sixteen pixels in four registers of four 32-bit lanes to 48 bytes.
inline void StorePixels32(uint8_t* dst, __m128i p0, __m128i p1, __m128i p2, __m128i p3) {
  Store(dst, Squeeze(p0));
  Store(dst + 12, Squeeze(p1));
  Store(dst + 24, Squeeze(p2));
  __m128i last = Squeeze(p3);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 36), last);
  const int32_t tail = _mm_cvtsi128_si32(_mm_srli_si128(last, 8));
  std::memcpy(dst + 44, &tail, 4);
}

inline void StoreBgr(uint8_t* dst, const Planes16& lo, const Planes16& hi) {
  const __m128i zero = _mm_setzero_si128();
  __m128i b = _mm_packus_epi16(lo.b, hi.b);
  __m128i g = _mm_packus_epi16(lo.g, hi.g);
  __m128i r = _mm_packus_epi16(lo.r, hi.r);
  __m128i bg0 = _mm_unpacklo_epi8(b, g), bg1 = _mm_unpackhi_epi8(b, g);
  __m128i r0 = _mm_unpacklo_epi8(r, zero), r1 = _mm_unpackhi_epi8(r, zero);
  StorePixels32(dst, _mm_unpacklo_epi16(bg0, r0), _mm_unpackhi_epi16(bg0, r0),
                _mm_unpacklo_epi16(bg1, r1), _mm_unpackhi_epi16(bg1, r1));
}

inline void StoreGrey(uint8_t* dst, __m128i v) {
  __m128i w0 = _mm_unpacklo_epi8(v, v), w1 = _mm_unpackhi_epi8(v, v);
  StorePixels32(dst, _mm_unpacklo_epi16(w0, w0), _mm_unpackhi_epi16(w0, w0),
                _mm_unpacklo_epi16(w1, w1), _mm_unpackhi_epi16(w1, w1));
}

// 16 big-endian samples at src: the low 8 bits of s >> shift.
inline __m128i ShiftedSamples(const uint8_t* src, __m128i shift) {
  const __m128i low = _mm_set1_epi16(0xFF);
  __m128i a = Load(src), b = Load(src + 16);
  a = _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8));
  b = _mm_or_si128(_mm_slli_epi16(b, 8), _mm_srli_epi16(b, 8));
  return _mm_packus_epi16(_mm_and_si128(_mm_srl_epi16(a, shift), low),
                          _mm_and_si128(_mm_srl_epi16(b, shift), low));
}

}  // namespace

void Y422Row_SSE2(const uint8_t* src, uint8_t* dst, int width) {
  const int n = width & ~15;
  const __m128i low = _mm_set1_epi16(0xFF);
  for (int x = 0; x < n; x += 16, src += 32, dst += 48) {
    __m128i a = Load(src), b = Load(src + 16);
    Planes16 lo = PairedPixels(_mm_srli_epi16(a, 8), ChromaX(_mm_and_si128(a, low)));
    Planes16 hi = PairedPixels(_mm_srli_epi16(b, 8), ChromaX(_mm_and_si128(b, low)));
    StoreBgr(dst, lo, hi);
  }
  Y422Row_C(src, dst, width - n);
}

void Y800Row_SSE2(const uint8_t* src, uint8_t* dst, int width) {
  const int n = width & ~15;
  for (int x = 0; x < n; x += 16, src += 16, dst += 48) StoreGrey(dst, Load(src));
  Y800Row_C(src, dst, width - n);
}

void Y160Row_SSE2(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width, int shift) {
  const int n = width & ~15;
  const __m128i count = _mm_cvtsi32_si128(shift);
  for (int x = 0; x < n; x += 16, src += 32, dst += 48) {
    __m128i v = ShiftedSamples(src, count);
    if (scratch) Store(scratch + x, v);
    StoreGrey(dst, v);
  }
  Y160Row_C(src, dst, scratch ? scratch + n : nullptr, width - n, shift);
}

void Y160Row16_SSE2(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width) {
  const int n = width & ~15;
  const __m128i count = _mm_cvtsi32_si128(2);
  const __m128i zero = _mm_setzero_si128();
  for (int x = 0; x < n; x += 16, src += 32, dst += 48) {
    // Each sample's bytes MSB, LSB are already blue, green; red is the zero above them.
    __m128i a = Load(src), b = Load(src + 16);
    StorePixels32(dst, _mm_unpacklo_epi16(a, zero), _mm_unpackhi_epi16(a, zero),
                  _mm_unpacklo_epi16(b, zero), _mm_unpackhi_epi16(b, zero));
    if (scratch) Store(scratch + x, ShiftedSamples(src, count));
  }
  Y160Row16_C(src, dst, scratch ? scratch + n : nullptr, width - n);
}

}  // namespace tarvik
