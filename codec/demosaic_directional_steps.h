// The directional kernel, written once for a lane type T: Lane1 (one pixel, int) in the scalar
// reference, V128 or V256 (8 or 16 pixels, 16-bit words) in the SIMD paths. On 8-bit
// samples every value fits a signed 16-bit word except the products the weights compare,
// which fit an unsigned one and are only compared unsigned; so every lane type computes the
// same numbers. 16-bit samples take the scalar lane with 32-bit rows: every range below then
// grows by 2^(bits-8), and still fits.
//
// A band of rows runs as a pipeline over ring buffers of 16-bit rows, each padded by 8
// mirrored samples on both sides. Step s computes, from rows of earlier steps:
//   mosaic row s+7           the samples, widened, mirrored beyond the frame
//   dv row s+5, dh row s+4   4 (green - chroma) down the column and along the row, from the
//                            Hamilton-Adams estimate (neighbour mean plus the second
//                            difference of the site's own colour); exact at 4x
//   gv row s+4, gh row s+4   the differences' gradients across their own direction, / 8
//   sum rows s+2             sums of five rows of gh and of gv (kept running)
//   weight row s+2           from the 5x5 sums plus one: the share of the horizontal estimate
//                            in eighths, about the square of the vertical sum over the sum of
//                            both squares
//   green row s+2            at red and blue sites: the site plus the weighted blend of the
//                            two smoothed differences; and green - site
//   other row s+1            the other chroma at red and blue sites: green minus the rounded
//                            mean difference of the four diagonal neighbours; and green - it
//   output row s             at green sites both chromas from the four neighbours'
//                            differences, blended with the same weight; gains; blue-green-red
// A flat field of any colour makes every difference equal, so it comes back exactly.
// Included by demosaic_directional.cpp and demosaic_simd.h.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "demosaic_directional.h"
#include "demosaic_interior.h"
#include "demosaic_kernels.h"
#include "white_balance.h"

namespace tarvik {
namespace {  // one copy per instruction set, see demosaic_kernels.h

// One pixel: the scalar reference's lane type. Masks are 0 or -1.
struct Lane1 {
  int v;
  static Lane1 Set16(int k) { return {k}; }
};
inline Lane1 operator+(Lane1 a, Lane1 b) { return {a.v + b.v}; }
inline Lane1 operator-(Lane1 a, Lane1 b) { return {a.v - b.v}; }
inline Lane1 operator&(Lane1 a, Lane1 b) { return {a.v & b.v}; }
inline Lane1 operator|(Lane1 a, Lane1 b) { return {a.v | b.v}; }
inline Lane1 operator^(Lane1 a, Lane1 b) { return {a.v ^ b.v}; }
inline Lane1 operator<<(Lane1 a, int n) { return {a.v * (1 << n)}; }
inline Lane1 operator>>(Lane1 a, int n) { return {a.v >> n}; }  // a >= 0 only
inline Lane1 MulLo(Lane1 a, Lane1 b) { return {a.v * b.v}; }
// Rounds toward minus infinity, as an arithmetic shift does.
inline Lane1 Sra(Lane1 a, int n) { return {a.v >= 0 ? a.v >> n : ~(~a.v >> n)}; }
inline Lane1 Abs(Lane1 a) { return {a.v < 0 ? -a.v : a.v}; }
inline Lane1 SubsU(Lane1 a, Lane1 b) { return {a.v > b.v ? a.v - b.v : 0}; }  // a, b >= 0
inline Lane1 CmpEq(Lane1 a, Lane1 b) { return {a.v == b.v ? -1 : 0}; }
inline Lane1 AndNot(Lane1 a, Lane1 b) { return {~a.v & b.v}; }
inline Lane1 Max0(Lane1 a) { return {a.v < 0 ? 0 : a.v}; }
inline Lane1 Min255(Lane1 a) { return {a.v > 255 ? 255 : a.v}; }
inline Lane1 LoadWords(Lane1, const int16_t* p) { return {*p}; }
inline void StoreWords(int16_t* p, Lane1 a) { *p = int16_t(a.v); }
// Rows of 16-bit mosaics hold 32-bit values.
inline Lane1 LoadWords(Lane1, const int32_t* p) { return {*p}; }
inline void StoreWords(int32_t* p, Lane1 a) { *p = a.v; }

template <class T>
constexpr int kWordsOf = 8 * T::kLanes;
template <>
constexpr int kWordsOf<Lane1> = 1;

template <class T, class W>
T Load(const W* p) {
  return LoadWords(T{}, p);
}

// True for lane types of one pixel per 32-bit lane (16-bit mosaics), which have EvenLanes.
template <class T, class = void>
constexpr bool kPixelPerLane = false;
template <class T>
constexpr bool kPixelPerLane<T, std::void_t<decltype(T::kPixelPerLane)>> = true;

// -1 in the lanes whose column (x + lane) has the given parity.
template <class T>
T ParityMask(int x, int parity) {
  if constexpr (std::is_same_v<T, Lane1>) {
    return {(x & 1) == parity ? -1 : 0};
  } else if constexpr (kPixelPerLane<T>) {
    return T::EvenLanes((x & 1) == parity);
  } else {
    return (x & 1) == parity ? T::Set32(0xFFFF) : T::Set32(int32_t(0xFFFF0000u));
  }
}

// a where mask is -1, else b.
template <class T>
T Select(T mask, T a, T b) {
  return (a & mask) | AndNot(mask, b);
}

// ClampTo for wider samples (demosaic_kernels.h has the 8-bit one).
inline Lane1 ClampTo(Lane1 v, int top) { return {v.v < 0 ? 0 : v.v > top ? top : v.v}; }
inline Top255 TopOf(const DirectionalFrame&) { return {}; }
inline int TopOf(const DirectionalFrame16& f) { return f.top; }

// The weight of the horizontal estimate in eighths: the count of the pairs (a, b) with
// a gv > b gh. b / a runs through about sqrt((2k+1) / (15-2k)), k = 0..7, the ratios gv / gh
// at which gv^2 / (gh^2 + gv^2) crosses (2k+1) / 16; so the count rounds that share to
// eighths. Sums are at most 6376, so the multiples fit an unsigned word.
template <class T>
T HorizontalEighths(T gh, T gv) {
  const T h2 = gh + gh, h4 = h2 + h2, h8 = h4 + h4;
  const T v2 = gv + gv, v4 = v2 + v2, v8 = v4 + v4;
  const T pairs[8][2] = {{v4, gh},      {v2, gh},      {v2 + gv, h2}, {v8, h8 - gh},
                         {v8 - gv, h8}, {v2, h2 + gh}, {gv, h2},      {gv, h4}};
  const T zero = T::Set16(0);
  T t = T::Set16(8);
  for (const auto& p : pairs) t = t + CmpEq(SubsU(p[0], p[1]), zero);  // -1 unless a > b
  return t;
}

// (t h + (8 - t) v + 2^(shift-1)) >> shift; each product and the sum fit a word.
template <class T>
T Blend(T t, T h, T v, int shift) {
  const T sum = MulLo(t, h) + MulLo(T::Set16(8) - t, v);
  return Sra(sum + T::Set16(1 << (shift - 1)), shift);
}

// Calls step(lane, x) for chunks of `chunk` columns of lane type T covering [lo, hi); the last
// chunk may overlap the one before (a pass never reads the row it writes). Ranges narrower
// than a chunk go one column at a time.
template <class T, class Step>
void Columns(int lo, int hi, int chunk, Step step) {
  if (chunk > 1 && hi - lo < chunk) {
    for (int x = lo; x < hi; ++x) step(Lane1{}, x);
    return;
  }
  for (int x = lo;; x = std::min(x + chunk, hi - chunk)) {
    step(T{}, x);
    if (x + chunk >= hi) break;
  }
}

constexpr int kPad = 8;  // mirrored samples left and right of a padded row

// The rows a band keeps: the mosaic 16 back, the other planes 8; values of type W (int16_t
// for 8-bit samples, int32_t for wider ones).
template <class W>
class DirectionalRings {
 public:
  enum Plane {
    kDh,
    kDv,
    kGh,
    kGv,
    kSumH,
    kSumV,
    kWeight,
    kGreen,
    kGreenLessSite,
    kOther,
    kGreenLessOther,
    kPlanes
  };

  explicit DirectionalRings(int width)
      : m_stride((width + 2 * kPad + 15) & ~15),
        m_store(new W[size_t(m_stride) * (16 + 8 * kPlanes)]) {}

  W* Mosaic(int r) { return At(size_t(r & 15)); }
  W* Row(Plane p, int r) { return At(16 + 8 * size_t(p) + size_t(r & 7)); }

 private:
  W* At(size_t row) { return m_store.get() + size_t(m_stride) * row; }

  int m_stride;
  std::unique_ptr<W[]> m_store;
};

// Index i folded into [0, n) by mirroring at the first and the last sample (n >= 2). The
// period 2(n-1) is even, so a sample keeps its colour.
inline int Mirror(int i, int n) {
  const int period = 2 * (n - 1);
  i %= period;
  if (i < 0) i += period;
  return i < n ? i : period - i;
}

// Row r of the tile of source columns [c0, c0 + width): padded column x is source column
// c0 - kPad + x; c0 and kPad are even, so their parities agree.
template <class S, class W>
void MosaicRow(const DirectionalFrameOf<S>& f, int r, int c0, int width, W* m) {
  const S* src = f.plane[Mirror(r, f.height)];
  const int lo = std::max(0, kPad - c0), hi = std::min(width + 2 * kPad, f.width - c0 + kPad);
  for (int x = 0; x < lo; ++x) m[x] = src[Mirror(c0 - kPad + x, f.width)];
  for (int x = lo; x < hi; ++x) m[x] = src[c0 - kPad + x];
  for (int x = hi; x < width + 2 * kPad; ++x) m[x] = src[Mirror(c0 - kPad + x, f.width)];
}

// 4 (green - chroma): the Hamilton-Adams term e at a chroma site, -e at a green site.
template <class T>
T Difference(T m2, T m1, T m0, T p1, T p2, T greenMask) {
  const T e = ((m1 + p1) << 1) - (m0 << 1) - m2 - p2;
  return (e ^ greenMask) - greenMask;
}

template <class T>
struct Bgr {
  T b, g, r;
};

// One pixel's output.
inline void StoreColours(uint8_t* dst, Bgr<Lane1> c, const uint16_t gain[3]) {
  dst[0] = ApplyGain(uint32_t(c.b.v), gain[0]);
  dst[1] = ApplyGain(uint32_t(c.g.v), gain[1]);
  dst[2] = ApplyGain(uint32_t(c.r.v), gain[2]);
}

inline void StoreColours(uint16_t* dst, Bgr<Lane1> c, const uint16_t gain[3], int top) {
  dst[0] = ApplyGain(uint32_t(c.b.v), gain[0], uint32_t(top));
  dst[1] = ApplyGain(uint32_t(c.g.v), gain[1], uint32_t(top));
  dst[2] = ApplyGain(uint32_t(c.r.v), gain[2], uint32_t(top));
}

// Tiles of at most about this many columns keep the rows a step touches in the second-level
// cache on wide frames.
constexpr int kTileColumns = 2048;

// The rows [begin, end) of the tile of columns [c0, c0 + width), c0 and width even.
template <class T, class S, class W>
void DirectionalTile(const DirectionalFrameOf<S>& f, DirectionalRings<W>& rings, int c0, int width,
                     int begin, int end) {
  using R = DirectionalRings<W>;
  const auto top = TopOf(f);
  constexpr int n = kWordsOf<T>;
  const int w = width + 2 * kPad;
  // Ten steps before the first output row fill the rings; a pass runs from the first step
  // whose rows it reads were all computed.
  const int first = begin - 10;
  for (int r = first + 3; r < first + 7; ++r) MosaicRow(f, r, c0, width, rings.Mosaic(r));
  // Green sites of row r: padded columns x with (x & 1) == greenPhase(r).
  auto greenPhase = [&](int r) { return (f.greenParity ^ r) & 1; };
  for (int s = first; s < end; ++s) {
    MosaicRow(f, s + 7, c0, width, rings.Mosaic(s + 7));
    {
      // dv row s+5, and from the second step on gv row s+4 with it.
      const int r = s + 5;
      const W *n2 = rings.Mosaic(r - 2), *n1 = rings.Mosaic(r - 1), *m = rings.Mosaic(r);
      const W *s1 = rings.Mosaic(r + 1), *s2 = rings.Mosaic(r + 2);
      const W* twoUp = rings.Row(R::kDv, r - 2);
      W* dv = rings.Row(R::kDv, r);
      W* gv = rings.Row(R::kGv, r - 1);
      const bool gradient = s >= first + 2;
      Columns<T>(0, w, n, [&](auto lane, int x) {
        using L = decltype(lane);
        const L d = Difference(Load<L>(n2 + x), Load<L>(n1 + x), Load<L>(m + x), Load<L>(s1 + x),
                               Load<L>(s2 + x), ParityMask<L>(x, greenPhase(r)));
        StoreWords(dv + x, d);
        if (gradient) StoreWords(gv + x, Abs(d - Load<L>(twoUp + x)) >> 3);
      });
    }
    {
      const int r = s + 4;
      const W* m = rings.Mosaic(r);
      W* dh = rings.Row(R::kDh, r);
      Columns<T>(2, w - 2, n, [&](auto lane, int x) {
        using L = decltype(lane);
        StoreWords(dh + x, Difference(Load<L>(m + x - 2), Load<L>(m + x - 1), Load<L>(m + x),
                                      Load<L>(m + x + 1), Load<L>(m + x + 2),
                                      ParityMask<L>(x, greenPhase(r))));
      });
      W* gh = rings.Row(R::kGh, r);
      Columns<T>(3, w - 3, n, [&](auto lane, int x) {
        using L = decltype(lane);
        StoreWords(gh + x, Abs(Load<L>(dh + x + 1) - Load<L>(dh + x - 1)) >> 3);
      });
    }
    if (s >= first + 6) {
      const int r = s + 2;
      // 5x5 sums: five rows (the sum of the row before, one row in and one out, once there
      // is one), then five columns.
      for (int k = 0; k < 2; ++k) {
        const typename R::Plane grad = k == 0 ? R::kGh : R::kGv;
        const W *in = rings.Row(grad, r + 2), *out = rings.Row(grad, r - 3);
        const W* g[5];
        for (int dy = -2; dy <= 2; ++dy) g[dy + 2] = rings.Row(grad, r + dy);
        const W* before = rings.Row(k == 0 ? R::kSumH : R::kSumV, r - 1);
        W* sum = rings.Row(k == 0 ? R::kSumH : R::kSumV, r);
        const bool running = s > first + 6;
        Columns<T>(3, w - 3, n, [&](auto lane, int x) {
          using L = decltype(lane);
          StoreWords(sum + x, running ? Load<L>(before + x) + Load<L>(in + x) - Load<L>(out + x)
                                      : Load<L>(g[0] + x) + Load<L>(g[1] + x) + Load<L>(g[2] + x) +
                                            Load<L>(g[3] + x) + Load<L>(g[4] + x));
        });
      }
      const W *m = rings.Mosaic(r), *dh = rings.Row(R::kDh, r);
      const W *dn = rings.Row(R::kDv, r - 1), *dv = rings.Row(R::kDv, r);
      const W* ds = rings.Row(R::kDv, r + 1);
      const W *sh = rings.Row(R::kSumH, r), *sv = rings.Row(R::kSumV, r);
      W* weight = rings.Row(R::kWeight, r);
      W* green = rings.Row(R::kGreen, r);
      W* greenLessSite = rings.Row(R::kGreenLessSite, r);
      Columns<T>(5, w - 5, n, [&](auto lane, int x) {
        using L = decltype(lane);
        const L site = Load<L>(m + x);
        const L h = Load<L>(dh + x - 1) + (Load<L>(dh + x) << 1) + Load<L>(dh + x + 1);
        const L v = Load<L>(dn + x) + (Load<L>(dv + x) << 1) + Load<L>(ds + x);
        auto box = [&](const W* sum) {
          return Load<L>(sum + x - 2) + Load<L>(sum + x - 1) + Load<L>(sum + x) +
                 Load<L>(sum + x + 1) + Load<L>(sum + x + 2) + L::Set16(1);
        };
        const L t = HorizontalEighths(box(sh), box(sv));
        StoreWords(weight + x, t);
        const L estimate = ClampTo(site + Blend(t, h, v, 7), top);
        const L g = Select(ParityMask<L>(x, greenPhase(r)), site, estimate);
        StoreWords(green + x, g);
        StoreWords(greenLessSite + x, g - site);
      });
    }
    if (s >= first + 8) {
      const int r = s + 1;
      const W* above = rings.Row(R::kGreenLessSite, r - 1);
      const W* below = rings.Row(R::kGreenLessSite, r + 1);
      const W* gc = rings.Row(R::kGreen, r);
      W* other = rings.Row(R::kOther, r);
      W* greenLessOther = rings.Row(R::kGreenLessOther, r);
      Columns<T>(6, w - 6, n, [&](auto lane, int x) {
        using L = decltype(lane);
        const L diagonal = Load<L>(above + x - 1) + Load<L>(above + x + 1) +
                           Load<L>(below + x - 1) + Load<L>(below + x + 1);
        const L g = Load<L>(gc + x);
        const L o = ClampTo(g - Sra(diagonal + L::Set16(2), 2), top);
        StoreWords(other + x, o);
        StoreWords(greenLessOther + x, g - o);
      });
    }
    if (s >= begin) {
      const int r = s;
      const bool blueRow = (r & 1) == f.blueRowParity;
      const W *m = rings.Mosaic(r), *gc = rings.Row(R::kGreen, r);
      const W* oc = rings.Row(R::kOther, r);
      const W *sc = rings.Row(R::kGreenLessSite, r), *oh = rings.Row(R::kGreenLessOther, r);
      const W* sn = rings.Row(R::kGreenLessSite, r - 1);
      const W* ss = rings.Row(R::kGreenLessSite, r + 1);
      const W* on = rings.Row(R::kGreenLessOther, r - 1);
      const W* os = rings.Row(R::kGreenLessOther, r + 1);
      const W* weight = rings.Row(R::kWeight, r);
      S* dst = f.out[r] + 3 * c0;
      auto colours = [&](auto lane, int x) {
        using L = decltype(lane);
        auto pair = [&](const W* a, int i, const W* b, int j) {
          return Load<L>(a + i) + Load<L>(b + j);
        };
        // At a green site left and right are sites of the row's chroma, above and below of
        // the other one: the differences green - that chroma of each.
        const L site = Load<L>(m + x);
        const L t = Load<L>(weight + x);
        const L rowAcross = pair(sc, x - 1, sc, x + 1), rowDown = pair(on, x, os, x);
        const L otherAcross = pair(oh, x - 1, oh, x + 1), otherDown = pair(sn, x, ss, x);
        const L rowAtGreen = ClampTo(site - Blend(t, rowAcross, rowDown, 4), top);
        const L otherAtGreen = ClampTo(site - Blend(t, otherAcross, otherDown, 4), top);
        const L green = ParityMask<L>(x, greenPhase(r));
        const L rowColour = Select(green, rowAtGreen, site);
        const L otherColour = Select(green, otherAtGreen, Load<L>(oc + x));
        const L g = Select(green, site, Load<L>(gc + x));
        return blueRow ? Bgr<L>{rowColour, g, otherColour} : Bgr<L>{otherColour, g, rowColour};
      };
      // Vectors of 8-bit frames store two chunks of words as one of bytes.
      Columns<T>(kPad, kPad + width, n == 1 || sizeof(S) == 2 ? n : 2 * n, [&](auto lane, int x) {
        using L = decltype(lane);
        S* px = dst + 3 * (x - kPad);
        if constexpr (sizeof(S) == 2) {
          StoreColours(px, colours(lane, x), f.gain, f.top);
        } else if constexpr (std::is_same_v<L, Lane1>) {
          StoreColours(px, colours(lane, x), f.gain);
        } else {
          StoreColours(px, colours(lane, x), colours(lane, x + n), f.gain);
        }
      });
    }
  }
}

// The rows [begin, end) in tiles of even widths as equal as they come.
template <class T, class S>
void DirectionalBand(const DirectionalFrameOf<S>& f, int begin, int end) {
  using W = std::conditional_t<sizeof(S) == 1, int16_t, int32_t>;
  const int tiles = (f.width + kTileColumns - 1) / kTileColumns;
  const int tile = ((f.width + tiles - 1) / tiles + 1) & ~1;
  DirectionalRings<W> rings(std::min(tile, f.width));
  for (int c0 = 0; c0 < f.width; c0 += tile)
    DirectionalTile<T>(f, rings, c0, std::min(tile, f.width - c0), begin, end);
}

}  // namespace
}  // namespace tarvik
