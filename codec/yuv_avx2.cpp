// AVX2 row functions: the SSSE3 scheme on two 128-bit lanes. The loads place pixels 0-15 of a
// 32-pixel block in the low lane and 16-31 in the high lane once packed to bytes; the stores
// put the six 16-byte output chunks back in order. Rows shorter than a block go to SSSE3.
#include <immintrin.h>

#include <cstring>

#include "yuv_rows.h"
#include "yuv_rows_simd.h"

namespace tarvik {
namespace {

inline __m128i Load128(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// Low lane from lo, high lane from hi.
inline __m256i Load2(const uint8_t* lo, const uint8_t* hi) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Load128(lo)), Load128(hi), 1);
}
inline __m256i Load(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline void Store(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
// The same 16-byte mask in both lanes, or mask a in the low lane and b in the high lane.
inline __m256i Mask(const ByteMask& a) {
  return _mm256_broadcastsi128_si256(Load128(reinterpret_cast<const uint8_t*>(a.data())));
}
inline __m256i Mask(const ByteMask& a, const ByteMask& b) {
  return Load2(reinterpret_cast<const uint8_t*>(a.data()),
               reinterpret_cast<const uint8_t*>(b.data()));
}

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
constexpr ByteMask Y411Luma(int base) {
  return WordMask([base](int j) { return base + (j / 4) * 6 + (j % 4 < 2 ? 1 + j % 4 : 2 + j % 4); });
}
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

inline __m256i ChromaX(__m256i c) {
  return _mm256_sub_epi16(_mm256_add_epi16(c, c), _mm256_set1_epi16(256));
}

struct Planes16 {
  __m256i b, g, r;
};

// As in the SSSE3 file: 16 pixels sharing chroma in pairs (U V U V ...).
inline Planes16 PairedPixels(__m256i y, __m256i x) {
  const __m256i kBR = _mm256_set1_epi32(int32_t(uint16_t(kBFromUMul)) | (kRFromVMul << 16));
  const __m256i kG = _mm256_set1_epi32(int32_t(uint16_t(kGFromUMul)) | (kGFromVMul << 16));
  const __m256i kTie = _mm256_set1_epi32(int32_t(uint16_t(kBFromUTieX)) | (1 << 16));
  __m256i br = _mm256_sub_epi16(_mm256_mulhrs_epi16(x, kBR), _mm256_cmpeq_epi16(x, kTie));
  __m256i g = _mm256_mulhrs_epi16(x, kG);
  g = _mm256_add_epi16(g, _mm256_shuffle_epi8(g, Mask(kSwapWords)));
  return {_mm256_add_epi16(y, _mm256_shuffle_epi8(br, Mask(kDupEven))), _mm256_sub_epi16(y, g),
          _mm256_add_epi16(y, _mm256_shuffle_epi8(br, Mask(kDupOdd)))};
}

// Chunks c0 (output bytes 0-15 in the low lane, 48-63 in the high lane), c1, c2 to 96 bytes.
inline void StoreChunks(uint8_t* dst, __m256i c0, __m256i c1, __m256i c2) {
  Store(dst, _mm256_permute2x128_si256(c0, c1, 0x20));
  Store(dst + 32, _mm256_permute2x128_si256(c2, c0, 0x30));
  Store(dst + 64, _mm256_permute2x128_si256(c1, c2, 0x31));
}

// lo: pixels 0-7 | 16-23, hi: pixels 8-15 | 24-31.
inline void StoreBgr(uint8_t* dst, const Planes16& lo, const Planes16& hi) {
  __m256i b = _mm256_packus_epi16(lo.b, hi.b);
  __m256i g = _mm256_packus_epi16(lo.g, hi.g);
  __m256i r = _mm256_packus_epi16(lo.r, hi.r);
  __m256i c[3];
  for (int k = 0; k < 3; ++k)
    c[k] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, Mask(kBgr[k][0])),
                                           _mm256_shuffle_epi8(g, Mask(kBgr[k][1]))),
                           _mm256_shuffle_epi8(r, Mask(kBgr[k][2])));
  StoreChunks(dst, c[0], c[1], c[2]);
}

// 32 grey bytes (pixels 0-15 | 16-31) as 96 bytes.
inline void StoreGrey(uint8_t* dst, __m256i v) {
  Store(dst, _mm256_shuffle_epi8(_mm256_permute2x128_si256(v, v, 0x00),
                                 Mask(kGrey[0], kGrey[1])));
  Store(dst + 32, _mm256_shuffle_epi8(v, Mask(kGrey[2], kGrey[0])));
  Store(dst + 64, _mm256_shuffle_epi8(_mm256_permute2x128_si256(v, v, 0x11),
                                      Mask(kGrey[1], kGrey[2])));
}

// 32 big-endian samples at src: the low 8 bits of s >> shift, pixels 0-15 | 16-31.
inline __m256i ShiftedSamples(const uint8_t* src, __m128i shift) {
  const __m256i low = _mm256_set1_epi16(0xFF);
  __m256i a = _mm256_srl_epi16(_mm256_shuffle_epi8(Load2(src, src + 32), Mask(kByteSwap)), shift);
  __m256i b = _mm256_srl_epi16(_mm256_shuffle_epi8(Load2(src + 16, src + 48), Mask(kByteSwap)),
                               shift);
  return _mm256_packus_epi16(_mm256_and_si256(a, low), _mm256_and_si256(b, low));
}

// Y444 works on four pixels per lane and never splits the source into planes: the lane's
// 16-bit words hold chroma and luma pairs (see Y444ChromaLumaWords), the chroma terms come out
// as blue-red pairs and as green per 32-bit lane, one pack and one pshufb give the 12 output
// bytes in order at the start of the lane (Y444Bgr).
struct Y444Consts {
  __m256i centre = _mm256_set1_epi16(0x80);  // flips the chroma byte to c - 128
  __m256i two = _mm256_set1_epi16(2);        // pmaddubsw weights: 2 * chroma + 0 * luma
  __m256i kBR = _mm256_set1_epi32(int32_t(uint16_t(kBFromUMul)) | (kRFromVMul << 16));
  __m256i kTie = _mm256_set1_epi32(int32_t(uint16_t(kBFromUTieX)) | (1 << 16));  // x is even
  __m256i kNegG =
      _mm256_set1_epi32(int32_t(uint16_t(-kGFromUMul) | uint32_t(uint16_t(-kGFromVMul)) << 16));
  __m256i ones = _mm256_set1_epi16(1);
  __m256i order = Mask(kY444Order);
};

// w: per lane the words of Y444ChromaLumaWords. Returns per lane the 12 output bytes of the
// lane's four pixels, then four bytes of no use.
inline __m256i Y444Bgr(const Y444Consts& k, __m256i w) {
  __m256i y = _mm256_srli_epi16(w, 8);
  __m256i x = _mm256_maddubs_epi16(k.two, _mm256_xor_si256(w, k.centre));  // 2 * (c - 128)
  __m256i br = _mm256_add_epi16(
      y, _mm256_sub_epi16(_mm256_mulhrs_epi16(x, k.kBR), _mm256_cmpeq_epi16(x, k.kTie)));
  // -GFromU and -GFromV (pmulhrsw never meets a half there, so negating the constant is
  // exact), summed per pixel; the low word of y + sum is luma - both terms.
  __m256i g = _mm256_add_epi32(y, _mm256_madd_epi16(_mm256_mulhrs_epi16(x, k.kNegG), k.ones));
  return _mm256_shuffle_epi8(_mm256_packus_epi16(br, g), k.order);
}

inline void Store128(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
// Pixels 0-3 in the low lane, 4-7 in the high one: 24 bytes, plus four more of no use.
inline void StoreY444Group(uint8_t* dst, __m256i v) {
  Store128(dst, _mm256_castsi256_si128(v));
  Store128(dst + 12, _mm256_extracti128_si256(v, 1));
}

}  // namespace

void Y422Row_AVX2(const uint8_t* src, uint8_t* dst, int width) {
  const int n = width & ~31;
  const __m256i low = _mm256_set1_epi16(0xFF);
  for (int x = 0; x < n; x += 32, src += 64, dst += 96) {
    __m256i a = Load2(src, src + 32), b = Load2(src + 16, src + 48);
    Planes16 lo = PairedPixels(_mm256_srli_epi16(a, 8), ChromaX(_mm256_and_si256(a, low)));
    Planes16 hi = PairedPixels(_mm256_srli_epi16(b, 8), ChromaX(_mm256_and_si256(b, low)));
    StoreBgr(dst, lo, hi);
  }
  Y422Row_SSSE3(src, dst, width - n);
}

void Y411Row_AVX2(const uint8_t* src, uint8_t* dst, int width) {
  const int n = width & ~31;
  for (int x = 0; x < n; x += 32, src += 48, dst += 96) {
    // Pixels 0-7 at byte 0, 8-15 at byte 12, 16-23 at 24, 24-31 at 36.
    __m256i a = Load2(src, src + 24), b = Load2(src + 8, src + 32);
    Planes16 lo = PairedPixels(_mm256_shuffle_epi8(a, Mask(kY411Luma0)),
                               ChromaX(_mm256_shuffle_epi8(a, Mask(kY411Chroma0))));
    Planes16 hi = PairedPixels(_mm256_shuffle_epi8(b, Mask(kY411Luma4)),
                               ChromaX(_mm256_shuffle_epi8(b, Mask(kY411Chroma4))));
    StoreBgr(dst, lo, hi);
  }
  Y411Row_SSSE3(src, dst, width - n);
}

// Groups of eight pixels. A group in the middle of the row is one 32-byte load from four
// bytes before it (pixels 0-3 at byte 4 of the low lane, 4-7 at byte 0 of the high one) and
// writes four bytes past its end, which the next group overwrites; the first and the last group
// of the row keep to the row. Source and output rows must not overlap.
void Y444Row_AVX2(const uint8_t* src, uint8_t* dst, int width) {
  const Y444Consts k;
  int x = 0;
  if (width >= 10) {
    StoreY444Group(dst, Y444Bgr(k, _mm256_shuffle_epi8(Load2(src, src + 12), Mask(kY444Words0))));
    const __m256i words = Mask(kY444Words4, kY444Words0);
    for (x = 8; x + 10 <= width; x += 8)
      StoreY444Group(dst + 3 * x,
                     Y444Bgr(k, _mm256_shuffle_epi8(Load(src + 3 * x - 4), words)));
  }
  if (x + 8 <= width) {
    // Pixels 4-7 at byte 4 of a load 8 bytes in; the high lane's 12 bytes stored as 8 + 4.
    __m256i v = Y444Bgr(k, _mm256_shuffle_epi8(Load2(src + 3 * x, src + 3 * x + 8),
                                               Mask(kY444Words0, kY444Words4)));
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
  const int n = width & ~31;
  for (int x = 0; x < n; x += 32, src += 32, dst += 96) StoreGrey(dst, Load(src));
  Y800Row_SSSE3(src, dst, width - n);
}

void Y160Row_AVX2(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width, int shift) {
  const int n = width & ~31;
  const __m128i count = _mm_cvtsi32_si128(shift);
  for (int x = 0; x < n; x += 32, src += 64, dst += 96) {
    __m256i v = ShiftedSamples(src, count);
    if (scratch) Store(scratch + x, v);
    StoreGrey(dst, v);
  }
  Y160Row_SSSE3(src, dst, scratch ? scratch + n : nullptr, width - n, shift);
}

void Y160Row16_AVX2(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width) {
  const int n = width & ~31;
  const __m128i count = _mm_cvtsi32_si128(2);
  for (int x = 0; x < n; x += 32, src += 64, dst += 96) {
    // Output chunk j comes from the source at 8j for j < 3 and 32 + 8(j-3) for the rest.
    __m256i c0 = _mm256_shuffle_epi8(Load2(src, src + 8), Mask(kY160Row16[0], kY160Row16[1]));
    __m256i c1 = _mm256_shuffle_epi8(Load2(src + 16, src + 32), Mask(kY160Row16[2], kY160Row16[0]));
    __m256i c2 = _mm256_shuffle_epi8(Load2(src + 40, src + 48), Mask(kY160Row16[1], kY160Row16[2]));
    Store(dst, c0);
    Store(dst + 32, c1);
    Store(dst + 64, c2);
    if (scratch) Store(scratch + x, ShiftedSamples(src, count));
  }
  Y160Row16_SSSE3(src, dst, scratch ? scratch + n : nullptr, width - n);
}

}  // namespace tarvik
