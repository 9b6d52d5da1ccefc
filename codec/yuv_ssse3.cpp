// SSSE3 row functions: pshufb splits the packed layouts and builds the blue-green-red
// triplets, pmulhrsw computes the chroma terms exactly (see yuv_rows_simd.h).
#include <tmmintrin.h>

#include "yuv_rows.h"
#include "yuv_rows_simd.h"

namespace tarvik {
namespace {

inline __m128i Mask(const ByteMask& m) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m.data()));
}
inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Words of 16-bit lanes: byte i of lane j taken from source byte pick(j, i), or zero (-1).
template <typename F>
constexpr ByteMask WordMask(F pick) {
  ByteMask m{};
  for (int j = 0; j < 8; ++j) {
    int b = pick(j);
    m[2 * j] = int8_t(b < 0 ? -128 : b);
    m[2 * j + 1] = -128;
  }
  return m;
}

// Y411: 8 pixels from 12 bytes U Y0 Y1 V Y2 Y3 U Y4 Y5 V Y6 Y7 at offset base.
constexpr ByteMask Y411Luma(int base) {
  return WordMask([base](int j) { return base + (j / 4) * 6 + (j % 4 < 2 ? 1 + j % 4 : 2 + j % 4); });
}
// ...and their chroma as pairs U V U V U V U V (each group's pair twice).
constexpr ByteMask Y411Chroma(int base) {
  return WordMask([base](int j) { return base + (j / 4) * 6 + (j % 2) * 3; });
}
// Y444: channel ch of 8 pixels; pixels 0..4 from a load at the group, 5..7 from a load 8 later.
constexpr ByteMask Y444Low(int ch) {
  return WordMask([ch](int j) { return j < 5 ? 3 * j + ch : -1; });
}
constexpr ByteMask Y444High(int ch) {
  return WordMask([ch](int j) { return j < 5 ? -1 : 3 * j + ch - 8; });
}

constexpr ByteMask kY411Luma0 = Y411Luma(0), kY411Luma4 = Y411Luma(4);
constexpr ByteMask kY411Chroma0 = Y411Chroma(0), kY411Chroma4 = Y411Chroma(4);
constexpr ByteMask kY444Lo[3] = {Y444Low(0), Y444Low(1), Y444Low(2)};
constexpr ByteMask kY444Hi[3] = {Y444High(0), Y444High(1), Y444High(2)};
constexpr ByteMask kSwapWords = {2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13};
constexpr ByteMask kDupEven = {0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13};
constexpr ByteMask kDupOdd = {2, 3, 2, 3, 6, 7, 6, 7, 10, 11, 10, 11, 14, 15, 14, 15};
constexpr ByteMask kByteSwap = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14};
constexpr ByteMask kBgr[3][3] = {
    {BgrChunkMask(0, 0), BgrChunkMask(0, 1), BgrChunkMask(0, 2)},
    {BgrChunkMask(1, 0), BgrChunkMask(1, 1), BgrChunkMask(1, 2)},
    {BgrChunkMask(2, 0), BgrChunkMask(2, 1), BgrChunkMask(2, 2)}};
constexpr ByteMask kGrey[3] = {GreyChunkMask(0), GreyChunkMask(1), GreyChunkMask(2)};
constexpr ByteMask kY160Row16[3] = {Y160Row16ChunkMask(0), Y160Row16ChunkMask(1),
                                    Y160Row16ChunkMask(2)};

// 2 * (c - 128) from chroma bytes c in the low bytes of 16-bit lanes (high bytes zero).
inline __m128i ChromaX(__m128i c) {
  return _mm_sub_epi16(_mm_add_epi16(c, c), _mm_set1_epi16(256));
}

struct Planes16 {
  __m128i b, g, r;
};

// 8 pixels sharing chroma in pairs: y luma, x = ChromaX of U V U V ... (one pair per two
// pixels).
inline Planes16 PairedPixels(__m128i y, __m128i x) {
  const __m128i kBR = _mm_setr_epi16(kBFromUMul, kRFromVMul, kBFromUMul, kRFromVMul, kBFromUMul,
                                     kRFromVMul, kBFromUMul, kRFromVMul);
  const __m128i kG = _mm_setr_epi16(kGFromUMul, kGFromVMul, kGFromUMul, kGFromVMul, kGFromUMul,
                                    kGFromVMul, kGFromUMul, kGFromVMul);
  // x is even, so 1 never matches in the V lanes.
  const __m128i kTie = _mm_setr_epi16(kBFromUTieX, 1, kBFromUTieX, 1, kBFromUTieX, 1,
                                      kBFromUTieX, 1);
  __m128i br = _mm_sub_epi16(_mm_mulhrs_epi16(x, kBR), _mm_cmpeq_epi16(x, kTie));
  __m128i g = _mm_mulhrs_epi16(x, kG);
  g = _mm_add_epi16(g, _mm_shuffle_epi8(g, Mask(kSwapWords)));
  return {_mm_add_epi16(y, _mm_shuffle_epi8(br, Mask(kDupEven))), _mm_sub_epi16(y, g),
          _mm_add_epi16(y, _mm_shuffle_epi8(br, Mask(kDupOdd)))};
}

// 8 pixels with their own chroma: xu, xv = ChromaX of U and V.
inline Planes16 OwnPixels(__m128i y, __m128i xu, __m128i xv) {
  __m128i bu = _mm_sub_epi16(_mm_mulhrs_epi16(xu, _mm_set1_epi16(kBFromUMul)),
                             _mm_cmpeq_epi16(xu, _mm_set1_epi16(kBFromUTieX)));
  __m128i guv = _mm_add_epi16(_mm_mulhrs_epi16(xu, _mm_set1_epi16(kGFromUMul)),
                              _mm_mulhrs_epi16(xv, _mm_set1_epi16(kGFromVMul)));
  __m128i rv = _mm_mulhrs_epi16(xv, _mm_set1_epi16(kRFromVMul));
  return {_mm_add_epi16(y, bu), _mm_sub_epi16(y, guv), _mm_add_epi16(y, rv)};
}

// Saturates two halves of 8 pixels and writes the 16 pixels as 48 bytes blue-green-red.
inline void StoreBgr(uint8_t* dst, const Planes16& lo, const Planes16& hi) {
  __m128i b = _mm_packus_epi16(lo.b, hi.b);
  __m128i g = _mm_packus_epi16(lo.g, hi.g);
  __m128i r = _mm_packus_epi16(lo.r, hi.r);
  for (int k = 0; k < 3; ++k) {
    __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, Mask(kBgr[k][0])),
                                          _mm_shuffle_epi8(g, Mask(kBgr[k][1]))),
                             _mm_shuffle_epi8(r, Mask(kBgr[k][2])));
    Store(dst + 16 * k, v);
  }
}

// 16 grey bytes as 48 bytes.
inline void StoreGrey(uint8_t* dst, __m128i v) {
  Store(dst, _mm_shuffle_epi8(v, Mask(kGrey[0])));
  Store(dst + 16, _mm_shuffle_epi8(v, Mask(kGrey[1])));
  Store(dst + 32, _mm_shuffle_epi8(v, Mask(kGrey[2])));
}

// 16 big-endian samples at src: the low 8 bits of s >> shift.
inline __m128i ShiftedSamples(const uint8_t* src, __m128i shift) {
  const __m128i low = _mm_set1_epi16(0xFF);
  __m128i a = _mm_srl_epi16(_mm_shuffle_epi8(Load(src), Mask(kByteSwap)), shift);
  __m128i b = _mm_srl_epi16(_mm_shuffle_epi8(Load(src + 16), Mask(kByteSwap)), shift);
  return _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
}

}  // namespace

void Y422Row_SSSE3(const uint8_t* src, uint8_t* dst, int width) {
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

void Y411Row_SSSE3(const uint8_t* src, uint8_t* dst, int width) {
  const int n = width & ~15;
  for (int x = 0; x < n; x += 16, src += 24, dst += 48) {
    __m128i a = Load(src), b = Load(src + 8);  // groups 0-1 at byte 0, groups 2-3 at byte 4 of b
    Planes16 lo = PairedPixels(_mm_shuffle_epi8(a, Mask(kY411Luma0)),
                               ChromaX(_mm_shuffle_epi8(a, Mask(kY411Chroma0))));
    Planes16 hi = PairedPixels(_mm_shuffle_epi8(b, Mask(kY411Luma4)),
                               ChromaX(_mm_shuffle_epi8(b, Mask(kY411Chroma4))));
    StoreBgr(dst, lo, hi);
  }
  Y411Row_C(src, dst, width - n);
}

namespace {
// 8 Y444 pixels from the 24 bytes at src.
inline Planes16 Y444Pixels(const uint8_t* src) {
  __m128i a = Load(src), b = Load(src + 8);
  __m128i c[3];
  for (int ch = 0; ch < 3; ++ch)
    c[ch] = _mm_or_si128(_mm_shuffle_epi8(a, Mask(kY444Lo[ch])),
                         _mm_shuffle_epi8(b, Mask(kY444Hi[ch])));
  return OwnPixels(c[1], ChromaX(c[0]), ChromaX(c[2]));
}
}  // namespace

void Y444Row_SSSE3(const uint8_t* src, uint8_t* dst, int width) {
  const int n = width & ~15;
  for (int x = 0; x < n; x += 16, src += 48, dst += 48)
    StoreBgr(dst, Y444Pixels(src), Y444Pixels(src + 24));
  Y444Row_C(src, dst, width - n);
}

void Y800Row_SSSE3(const uint8_t* src, uint8_t* dst, int width) {
  const int n = width & ~15;
  for (int x = 0; x < n; x += 16, src += 16, dst += 48) StoreGrey(dst, Load(src));
  Y800Row_C(src, dst, width - n);
}

void Y160Row_SSSE3(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width, int shift) {
  const int n = width & ~15;
  const __m128i count = _mm_cvtsi32_si128(shift);
  for (int x = 0; x < n; x += 16, src += 32, dst += 48) {
    __m128i v = ShiftedSamples(src, count);
    if (scratch) Store(scratch + x, v);
    StoreGrey(dst, v);
  }
  Y160Row_C(src, dst, scratch ? scratch + n : nullptr, width - n, shift);
}

void Y160Row16_SSSE3(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width) {
  const int n = width & ~15;
  const __m128i count = _mm_cvtsi32_si128(2);
  for (int x = 0; x < n; x += 16, src += 32, dst += 48) {
    for (int k = 0; k < 3; ++k)
      Store(dst + 16 * k, _mm_shuffle_epi8(Load(src + 8 * k), Mask(kY160Row16[k])));
    if (scratch) Store(scratch + x, ShiftedSamples(src, count));
  }
  Y160Row16_C(src, dst, scratch ? scratch + n : nullptr, width - n);
}

}  // namespace tarvik
