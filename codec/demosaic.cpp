// The demosaic framing (row plan, column chunks, border interpolation, gains, placement) and
// the scalar reference of the interior. The SIMD files only replace interior columns.
#include "demosaic.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <type_traits>

#include "cpu.h"
#include "demosaic_directional.h"
#include "demosaic_interior.h"
#include "demosaic_kernels.h"
#include "white_balance.h"

namespace tarvik {
namespace {

template <RowKind kKind>
constexpr bool GreenColumn(int x) {
  return (x % 2 == 0) == GreenAtEven(kKind);
}

// ApplyGain of every 8-bit value, per channel, made once per frame.
struct GainTables {
  uint8_t blue[256], green[256], red[256];

  explicit GainTables(const uint16_t gain[3]) {
    for (uint32_t v = 0; v < 256; ++v) {
      blue[v] = ApplyGain(v, gain[0]);
      green[v] = ApplyGain(v, gain[1]);
      red[v] = ApplyGain(v, gain[2]);
    }
  }
};

// The gains of 16-bit pixels, and the sample maximum.
struct WordGains {
  uint32_t gain[3];
  uint32_t top;
};

// What a pixel's values go through on their way out: tables for bytes.
template <class S>
using GainsOf = std::conditional_t<sizeof(S) == 1, GainTables, WordGains>;

// The rows a frame is demosaiced with, made once per call; S is the sample type (uint8_t or
// uint16_t), and output pixels are three samples of the same type.
template <class S>
struct RowPlan {
  Rows<const S> plane;
  Rows<S> out;
  int width, height;
  int tail;           // first interior column
  InteriorRow gains;  // a row with only its gains set
  const GainsOf<S>* outGains;
  int top;                     // wider samples: the sample maximum
  const InteriorFn16* fast16;  // wider samples: the fast interiors of even and odd rows, or null
};

// The clamp of the kernels' formulas.
inline Top255 TopOf(const RowPlan<uint8_t>&) { return {}; }
inline int TopOf(const RowPlan<uint16_t>& p) { return p.top; }

template <RowKind kKind>
void StorePixel(uint8_t* out, const SiteValues<int>& v, const GainTables& g) {
  const int blue = BlueRow(kKind) ? v.row : v.other;
  const int red = BlueRow(kKind) ? v.other : v.row;
  out[0] = g.blue[blue];
  out[1] = g.green[v.green];
  out[2] = g.red[red];
}

template <RowKind kKind>
void StorePixel(uint16_t* out, const SiteValues<int>& v, const WordGains& g) {
  const int blue = BlueRow(kKind) ? v.row : v.other;
  const int red = BlueRow(kKind) ? v.other : v.row;
  out[0] = ApplyGain(uint32_t(blue), g.gain[0], g.top);
  out[1] = ApplyGain(uint32_t(v.green), g.gain[1], g.top);
  out[2] = ApplyGain(uint32_t(red), g.gain[2], g.top);
}

// Border interpolation at column x of `cur`, whose column pair forms a 2x2 cell with the same
// columns of `partner` (the row below or above). c: the green beside a red or blue site;
// s: the side a single non-green neighbour is taken from.
template <RowKind kKind, int kParity, class S>
SiteValues<int> BorderSite(const S* cur, const S* partner, int x, int s) {
  constexpr int c = kParity ? -1 : 1;
  if constexpr ((kParity == 0) == GreenAtEven(kKind)) {
    return {cur[x + s], cur[x], partner[x]};
  } else {
    return {cur[x], (cur[x + c] + partner[x]) >> 1, partner[x + s]};
  }
}

// Column pairs [begin, end); s is +1 in the even columns and oddSide in the odd ones.
template <RowKind kKind, class S>
void BorderColumns(const S* cur, const S* partner, S* out, int begin, int end, int oddSide,
                   const GainsOf<S>& g) {
  for (int x = begin; x < end; x += 2) {
    StorePixel<kKind>(out + 3 * x, BorderSite<kKind, 0>(cur, partner, x, 1), g);
    StorePixel<kKind>(out + 3 * x + 3, BorderSite<kKind, 1>(cur, partner, x + 1, oddSide), g);
  }
}

// Border columns of a whole row: the odd columns of the last chunk look left.
template <RowKind kKind, class S>
void BorderRow(const S* cur, const S* partner, S* out, int width, const GainsOf<S>& g) {
  BorderColumns<kKind>(cur, partner, out, 0, width - 8, 1, g);
  BorderColumns<kKind>(cur, partner, out, width - 8, width, -1, g);
}

// src[dy] is the row dy below the row at dst, -2 <= dy <= 2.
template <class Kernel, RowKind kKind, class S, class Top>
void InteriorColumns(const S* const* src, S* dst, int begin, int end, const GainsOf<S>& g,
                     Top top) {
  for (int x = begin; x < end; ++x) {
    const Taps<int> t = GatherTaps<int>([&](int dy, int dx) { return int(src[dy][x + dx]); });
    const SiteValues<int> v = GreenColumn<kKind>(x) ? InteriorSite<Kernel, true>(t, top)
                                                    : InteriorSite<Kernel, false>(t, top);
    StorePixel<kKind>(dst + 3 * x, v, g);
  }
}

// Null: the scalar reference does every interior column.
InteriorFn16 PickInterior16([[maybe_unused]] int kernel, [[maybe_unused]] RowKind kind) {
#if defined(TARVIK_X86)
  return PickForCpu<InteriorFn16>(nullptr, nullptr, nullptr, kInterior16Avx2[kernel][kind]);
#else
  return nullptr;
#endif
}

InteriorFn PickInterior([[maybe_unused]] int kernel, [[maybe_unused]] RowKind kind) {
#if defined(TARVIK_X86)
  return PickForCpu<InteriorFn>(nullptr, kInteriorSse2[kernel][kind], kInteriorSsse3[kernel][kind],
                                kInteriorAvx2[kernel][kind]);
#else
  return nullptr;
#endif
}

// Source row r. Rows 0, 1, height-2 and height-1 are border rows; in the others columns
// tail .. width-9 are interior. A row's 2x2 cells pair it with the row below, the last two
// rows with the row above. Only 8-bit planes have a fast interior.
template <class Kernel, RowKind kKind, class S>
void DemosaicRow(const RowPlan<S>& p, InteriorFn fast, int r) {
  const bool last = r >= p.height - 2;
  const S* cur = p.plane[r];
  const S* partner = p.plane[last ? r - 1 : r + 1];
  S* out = p.out[r];
  const GainsOf<S>& g = *p.outGains;
  const int interiorEnd = p.width - 8;
  if (r < 2 || last) {
    BorderRow<kKind>(cur, partner, out, p.width, g);
    return;
  }
  BorderColumns<kKind>(cur, partner, out, 0, p.tail, 1, g);
  const S* src[5];
  for (int dy = -2; dy <= 2; ++dy) src[2 + dy] = p.plane[r + dy];
  int done = p.tail;
  if constexpr (sizeof(S) == 1) {
    InteriorRow row = p.gains;
    for (int k = 0; k < 5; ++k) row.src[k] = src[k];
    row.dst = out;
    if (fast) done = fast(row, p.tail, interiorEnd);
  } else if (p.fast16) {
    InteriorRow16 row{{src[0], src[1], src[2], src[3], src[4]},
                      out,
                      {p.gains.gain[0], p.gains.gain[1], p.gains.gain[2]},
                      p.top};
    done = p.fast16[r & 1](row, p.tail, interiorEnd);
  }
  InteriorColumns<Kernel, kKind>(src + 2, out, done, interiorEnd, g, TopOf(p));
  BorderColumns<kKind>(cur, partner, out, interiorEnd, p.width, -1, g);
}

// The routine of one kernel and row kind for one row.
template <class S>
using DemosaicRowFn = void (*)(const RowPlan<S>& p, InteriorFn fast, int r);

template <class Kernel, class S>
constexpr DemosaicRowFn<S> kRowOf[4] = {
    DemosaicRow<Kernel, kRowGB, S>, DemosaicRow<Kernel, kRowRG, S>, DemosaicRow<Kernel, kRowBG, S>,
    DemosaicRow<Kernel, kRowGR, S>};

// [nPattern]: the row kinds of the even and of the odd source rows.
constexpr RowKind kPatternRows[4][2] = {
    {kRowGB, kRowRG}, {kRowBG, kRowGR}, {kRowRG, kRowGB}, {kRowGR, kRowBG}};

// The directional kernel's parities of a pattern.
template <class S>
DirectionalFrameOf<S> DirectionalOf(const GainFactors& gains, Rows<const S> plane, Rows<S> out,
                                    int width, int height, int32_t pattern, int top) {
  return {plane,
          out,
          width,
          height,
          pattern == kGB_RG || pattern == kGR_BG ? 0 : 1,
          pattern == kGB_RG || pattern == kBG_GR ? 0 : 1,
          {uint16_t(gains.blue), uint16_t(gains.green), uint16_t(gains.red)},
          top};
}

template <class S>
void Demosaic(const GainFactors& gains, Rows<const S> plane, Rows<S> out, int width, int height,
              int top, int32_t pattern, int32_t kernel, int32_t begin, int32_t end) {
  begin = std::max(begin, 0);
  end = std::min(end, int32_t(height));
  if (kernel == kKernelDirectional) {
    DirectionalRows(DirectionalOf(gains, plane, out, width, height, pattern, top), begin, end);
    return;
  }
  const bool is3x3 = kernel == kKernel3x3;
  const DemosaicRowFn<S>* rowOf = is3x3 ? kRowOf<Kernel3x3, S> : kRowOf<Kernel5x5, S>;
  const int index = is3x3 ? Kernel3x3::kIndex : Kernel5x5::kIndex;
  const RowKind kinds[2] = {kPatternRows[pattern][0], kPatternRows[pattern][1]};
  InteriorFn fast[2] = {nullptr, nullptr};
  if constexpr (sizeof(S) == 1)
    fast[0] = PickInterior(index, kinds[0]), fast[1] = PickInterior(index, kinds[1]);
  InteriorFn16 fast16[2] = {nullptr, nullptr};
  if constexpr (sizeof(S) == 2)
    fast16[0] = PickInterior16(index, kinds[0]), fast16[1] = PickInterior16(index, kinds[1]);
  RowPlan<S> p{plane, out, width, height, 0, InteriorRow{}, nullptr, top, nullptr};
  if (fast16[0] && fast16[1]) p.fast16 = fast16;
  p.gains.gain[0] = uint16_t(gains.blue);
  p.gains.gain[1] = uint16_t(gains.green);
  p.gains.gain[2] = uint16_t(gains.red);
  std::unique_ptr<GainsOf<S>> outGains;
  if constexpr (sizeof(S) == 1) {
    outGains = std::make_unique<GainTables>(p.gains.gain);
  } else {
    outGains.reset(
        new WordGains{{p.gains.gain[0], p.gains.gain[1], p.gains.gain[2]}, uint32_t(top)});
  }
  p.outGains = outGains.get();
  // Tail of the column-chunk plan: width mod 8, or 8 when width is a multiple of 8.
  p.tail = width % 8 == 0 ? 8 : width % 8;
  for (int r = begin; r < end; ++r) rowOf[kinds[r & 1]](p, fast[r & 1], r);
}

}  // namespace

bool DemosaicRows(const GainFactors& gains, PlaneRows plane, PixelRows out, int width, int height,
                  int32_t pattern, int32_t kernel, int32_t begin, int32_t end) {
  if (!DemosaicTakes(pattern, kernel) || !DemosaicSizeOk(width, height)) return false;
  Demosaic(gains, plane, out, width, height, 255, pattern, kernel, begin, end);
  return true;
}

bool DemosaicRows16(const GainFactors& gains, PlaneRows16 plane, PixelRows16 out, int width,
                    int height, int32_t bits, int32_t pattern, int32_t kernel, int32_t begin,
                    int32_t end) {
  if (!DemosaicTakes(pattern, kernel) || !DemosaicSizeOk(width, height) || !DemosaicBitsOk(bits))
    return false;
  Demosaic(gains, plane, out, width, height, (1 << bits) - 1, pattern, kernel, begin, end);
  return true;
}

bool DemosaicFrame16(const GainFactors& gains, PlaneRows16 plane, PixelRows16 out, int width,
                     int height, int32_t bits, int32_t pattern, int32_t kernel) {
  return DemosaicRows16(gains, plane, out, width, height, bits, pattern, kernel, 0, height);
}

bool DemosaicFrame(const GainFactors& gains, PlaneRows plane, PixelRows out, int width, int height,
                   int32_t pattern, int32_t kernel) {
  return DemosaicRows(gains, plane, out, width, height, pattern, kernel, 0, height);
}

}  // namespace tarvik
