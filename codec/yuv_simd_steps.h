// The steps of the YUV and mono SIMD rows, written once for any vector width. A vector type
// is one or more 128-bit lanes (V128 and V256 of simd_vectors.h); like pshufb and the packs,
// every step works within each lane, so a block of 16 * kLanes pixels keeps pixels
// 16i..16i+15 in lane i: the loads give each lane its own stretch of the source (LoadLanes)
// and the stores put the lanes' 48-byte runs back in order (StoreLaneChunks).
//
// The SSE2 file has no pshufb: it brings its own MulHrs and specializes the steps below that
// need pshufb. Included only by the yuv_<isa>.cpp files, each compiled with its own
// instruction set.
#pragma once

#include <cstdint>

#include "simd_vectors.h"
#include "yuv_rows.h"
#include "yuv_rows_simd.h"

namespace tarvik {
namespace {  // one copy per instruction set

// 16-bit words: the low byte of word j taken from source byte pick(j), or zero (-1); the high
// byte zero.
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
  return WordMask(
      [base](int j) { return base + (j / 4) * 6 + (j % 4 < 2 ? 1 + j % 4 : 2 + j % 4); });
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
constexpr ByteMask kGrey[3] = {GreyChunkMask(0), GreyChunkMask(1), GreyChunkMask(2)};
constexpr ByteMask kY160Row16[3] = {Y160Row16ChunkMask(0), Y160Row16ChunkMask(1),
                                    Y160Row16ChunkMask(2)};

template <class V>
struct Planes {
  V b, g, r;
};

// Saturates two halves of 8 pixels per lane and writes the 16 pixels of each lane as 48
// bytes blue-green-red.
template <class V>
void StorePlanes(uint8_t* dst, const Planes<V>& lo, const Planes<V>& hi) {
  StoreBgr<PixelOrder::kInOrder>(dst, PackUs(lo.b, hi.b), PackUs(lo.g, hi.g), PackUs(lo.r, hi.r));
}

// The steps that need pshufb. With SSSE3 the definitions below serve every width; an
// instruction set without it, or with a faster way for its width, specializes them.
template <class V>
V SwapWordPairs(V a);  // words 1 0 3 2 5 4 7 6 per lane
template <class V>
V DupEvenWords(V a);  // words 0 0 2 2 4 4 6 6
template <class V>
V DupOddWords(V a);  // words 1 1 3 3 5 5 7 7
template <class V>
V ByteSwapWords(V a);
// 16 grey bytes per lane as 48 bytes.
template <class V>
void StoreGrey(uint8_t* dst, V v);
// Y160 16-bit setting: 16 * kLanes big-endian samples at src to 48 * kLanes bytes (MSB, LSB,
// 0).
template <class V>
void Y160Row16Block(const uint8_t* src, uint8_t* dst);

#if defined(__SSSE3__)
template <class V>
V SwapWordPairs(V a) {
  return Shuffle(a, kSwapWords);
}
template <class V>
V DupEvenWords(V a) {
  return Shuffle(a, kDupEven);
}
template <class V>
V DupOddWords(V a) {
  return Shuffle(a, kDupOdd);
}
template <class V>
V ByteSwapWords(V a) {
  return Shuffle(a, kByteSwap);
}
template <class V>
void StoreGrey(uint8_t* dst, V v) {
  StoreLaneChunks(dst, Shuffle(v, kGrey[0]), Shuffle(v, kGrey[1]), Shuffle(v, kGrey[2]));
}
// Output chunk k of a lane comes from the lane's source bytes at 8k.
template <class V>
void Y160Row16Block(const uint8_t* src, uint8_t* dst) {
  V c[3];
  for (int k = 0; k < 3; ++k) c[k] = Shuffle(V::LoadLanes(src + 8 * k, 32), kY160Row16[k]);
  StoreLaneChunks(dst, c[0], c[1], c[2]);
}
#endif

// 2 * (c - 128) from chroma bytes c in the low bytes of 16-bit words (high bytes zero).
template <class V>
V ChromaX(V c) {
  return c + c - V::Set16(256);
}

// Pixels sharing chroma in pairs: y luma, x = ChromaX of U V U V ... (one pair per two
// pixels).
template <class V>
Planes<V> PairedPixels(V y, V x) {
  const V kBR = V::Set32(int32_t(uint16_t(kBFromUMul)) | (kRFromVMul << 16));
  const V kG = V::Set32(int32_t(uint16_t(kGFromUMul)) | (kGFromVMul << 16));
  const V kTie = V::Set32(int32_t(uint16_t(kBFromUTieX)) | (1 << 16));  // x is even
  const V br = MulHrs(x, kBR) - CmpEq(x, kTie);
  V g = MulHrs(x, kG);
  g = g + SwapWordPairs(g);
  return {y + DupEvenWords(br), y - g, y + DupOddWords(br)};
}

// Big-endian samples at src, lane i from src + 32 i: the low 8 bits of s >> shift.
template <class V>
V ShiftedSamples(const uint8_t* src, __m128i shift) {
  const V low = V::Set16(0xFF);
  const V a = Srl(ByteSwapWords(V::LoadLanes(src, 32)), shift);
  const V b = Srl(ByteSwapWords(V::LoadLanes(src + 16, 32)), shift);
  return PackUs(a & low, b & low);
}

#if defined(__SSSE3__)
// Y444 without planes: four pixels per lane, in the words of Y444ChromaLumaWords. The chroma
// terms come out as blue-red word pairs and as green per 32-bit element (pmulhrsw never meets a
// half with the green constants, so negating them is exact; the low word of luma + sum is
// luma - both terms), then one pack and one pshufb give the lane's 12 output bytes, followed
// by four bytes of no use.
template <class V>
struct Y444Consts {
  V centre = V::Set16(0x80);  // flips the chroma byte to c - 128
  V two = V::Set16(2);        // pmaddubsw weights: 2 * chroma + 0 * luma
  V kBR = V::Set32(int32_t(uint16_t(kBFromUMul)) | (kRFromVMul << 16));
  V kTie = V::Set32(int32_t(uint16_t(kBFromUTieX)) | (1 << 16));  // x is even
  V kNegG = V::Set32(int32_t(uint16_t(-kGFromUMul) | uint32_t(uint16_t(-kGFromVMul)) << 16));
  V ones = V::Set16(1);
  V order = V::Mask(kY444Order);
};

template <class V>
V Y444Bgr(const Y444Consts<V>& k, V w) {
  const V y = w >> 8;
  const V x = MAddUbs(k.two, w ^ k.centre);  // 2 * (c - 128)
  const V br = y + (MulHrs(x, k.kBR) - CmpEq(x, k.kTie));
  const V g = Add32(y, MAdd(MulHrs(x, k.kNegG), k.ones));
  return Shuffle(PackUs(br, g), k.order);
}
#endif

// The rows: whole blocks of 16 * kLanes pixels, the rest to kRest.

template <class V, YuvRowFn kRest>
void Y422RowSimd(const uint8_t* src, uint8_t* dst, int width) {
  constexpr int kStep = 16 * V::kLanes;
  const int n = width & -kStep;
  const V low = V::Set16(0xFF);
  for (int x = 0; x < n; x += kStep, src += 2 * kStep, dst += 3 * kStep) {
    const V a = V::LoadLanes(src, 32), b = V::LoadLanes(src + 16, 32);
    const Planes<V> lo = PairedPixels(a >> 8, ChromaX(a & low));
    const Planes<V> hi = PairedPixels(b >> 8, ChromaX(b & low));
    StorePlanes(dst, lo, hi);
  }
  kRest(src, dst, width - n);
}

#if defined(__SSSE3__)
template <class V, YuvRowFn kRest>
void Y411RowSimd(const uint8_t* src, uint8_t* dst, int width) {
  constexpr int kStep = 16 * V::kLanes;
  const int n = width & -kStep;
  for (int x = 0; x < n; x += kStep, src += 3 * kStep / 2, dst += 3 * kStep) {
    // Per lane: groups 0-1 at byte 0 of a, groups 2-3 at byte 4 of b.
    const V a = V::LoadLanes(src, 24), b = V::LoadLanes(src + 8, 24);
    const Planes<V> lo = PairedPixels(Shuffle(a, kY411Luma0), ChromaX(Shuffle(a, kY411Chroma0)));
    const Planes<V> hi = PairedPixels(Shuffle(b, kY411Luma4), ChromaX(Shuffle(b, kY411Chroma4)));
    StorePlanes(dst, lo, hi);
  }
  kRest(src, dst, width - n);
}
#endif

template <class V, YuvRowFn kRest>
void Y800RowSimd(const uint8_t* src, uint8_t* dst, int width) {
  constexpr int kStep = 16 * V::kLanes;
  const int n = width & -kStep;
  for (int x = 0; x < n; x += kStep, src += kStep, dst += 3 * kStep) StoreGrey(dst, V::Load(src));
  kRest(src, dst, width - n);
}

template <class V, Y160RowFn kRest>
void Y160RowSimd(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width, int shift) {
  constexpr int kStep = 16 * V::kLanes;
  const int n = width & -kStep;
  const __m128i count = _mm_cvtsi32_si128(shift);
  for (int x = 0; x < n; x += kStep, src += 2 * kStep, dst += 3 * kStep) {
    const V v = ShiftedSamples<V>(src, count);
    if (scratch) Store(scratch + x, v);
    StoreGrey(dst, v);
  }
  kRest(src, dst, scratch ? scratch + n : nullptr, width - n, shift);
}

template <class V, Y160Row16Fn kRest>
void Y160Row16Simd(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int width) {
  constexpr int kStep = 16 * V::kLanes;
  const int n = width & -kStep;
  const __m128i count = _mm_cvtsi32_si128(2);
  for (int x = 0; x < n; x += kStep, src += 2 * kStep, dst += 3 * kStep) {
    Y160Row16Block<V>(src, dst);
    if (scratch) Store(scratch + x, ShiftedSamples<V>(src, count));
  }
  kRest(src, dst, scratch ? scratch + n : nullptr, width - n);
}

}  // namespace
}  // namespace tarvik
