// SSSE3 row functions: pshufb splits the packed layouts and builds the blue-green-red
// triplets, pmulhrsw computes the chroma terms exactly (see yuv_rows_simd.h).
#include <tmmintrin.h>

#include <cstring>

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

constexpr ByteMask kY411Luma0 = Y411Luma(0), kY411Luma4 = Y411Luma(4);
constexpr ByteMask kY411Chroma0 = Y411Chroma(0), kY411Chroma4 = Y411Chroma(4);
constexpr ByteMask kY444Words0 = Y444ChromaLumaWords(0), kY444Words4 = Y444ChromaLumaWords(4);
constexpr ByteMask kY444Order = Y444BgrOrder();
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
// Four Y444 pixels without splitting planes: the words of Y444ChromaLumaWords in w, the chroma
// terms as blue-red word pairs and as green per 32-bit lane (pmulhrsw never meets a half with
// the green constants, so negating them is exact; the low word of luma + sum is luma - both
// terms), one pack and one pshufb to the 12 output bytes, then four bytes of no use.
struct Y444Consts {
  __m128i centre = _mm_set1_epi16(0x80);  // flips the chroma byte to c - 128
  __m128i two = _mm_set1_epi16(2);        // pmaddubsw weights: 2 * chroma + 0 * luma
  __m128i kBR = _mm_set1_epi32(int32_t(uint16_t(kBFromUMul)) | (kRFromVMul << 16));
  __m128i kTie = _mm_set1_epi32(int32_t(uint16_t(kBFromUTieX)) | (1 << 16));  // x is even
  __m128i kNegG =
      _mm_set1_epi32(int32_t(uint16_t(-kGFromUMul) | uint32_t(uint16_t(-kGFromVMul)) << 16));
  __m128i ones = _mm_set1_epi16(1);
  __m128i order = Mask(kY444Order);
};

inline __m128i Y444Bgr(const Y444Consts& k, __m128i w) {
  __m128i y = _mm_srli_epi16(w, 8);
  __m128i x = _mm_maddubs_epi16(k.two, _mm_xor_si128(w, k.centre));  // 2 * (c - 128)
  __m128i br = _mm_add_epi16(
      y, _mm_sub_epi16(_mm_mulhrs_epi16(x, k.kBR), _mm_cmpeq_epi16(x, k.kTie)));
  __m128i g = _mm_add_epi32(y, _mm_madd_epi16(_mm_mulhrs_epi16(x, k.kNegG), k.ones));
  return _mm_shuffle_epi8(_mm_packus_epi16(br, g), k.order);
}
}  // namespace

// Groups of four pixels, each a 16-byte load and a 16-byte store whose last four bytes the
// next group overwrites; the last group of the row loads from four bytes before it and
// stores 8 + 4 bytes, so that nothing past the row is touched. Source and output rows must
// not overlap.
void Y444Row_SSSE3(const uint8_t* src, uint8_t* dst, int width) {
  const Y444Consts k;
  const __m128i words = Mask(kY444Words0);
  int x = 0;
  for (; x + 6 <= width; x += 4)
    Store(dst + 3 * x, Y444Bgr(k, _mm_shuffle_epi8(Load(src + 3 * x), words)));
  if (x >= 4 && x + 4 <= width) {
    __m128i v = Y444Bgr(k, _mm_shuffle_epi8(Load(src + 3 * x - 4), Mask(kY444Words4)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 3 * x), v);
    int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
    std::memcpy(dst + 3 * x + 8, &last, 4);
    x += 4;
  }
  Y444Row_C(src + 3 * x, dst + 3 * x, width - x);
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
