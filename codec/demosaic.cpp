// The demosaic framing (row plan, column chunks, border interpolation, gains, placement) and
// the scalar reference of the interior. The SIMD files only replace interior columns.
#include "demosaic.h"

#include <algorithm>
#include <cstddef>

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

template <RowKind kKind>
void StorePixel(uint8_t* out, const SiteValues<int>& v, const GainTables& g) {
  const int blue = BlueRow(kKind) ? v.row : v.other;
  const int red = BlueRow(kKind) ? v.other : v.row;
  out[0] = g.blue[blue];
  out[1] = g.green[v.green];
  out[2] = g.red[red];
}

// Border interpolation at column x of `cur`, whose column pair forms a 2x2 cell with the same
// columns of `partner` (the row below or above). c: the green beside a red or blue site;
// s: the side a single non-green neighbour is taken from.
template <RowKind kKind, int kParity>
SiteValues<int> BorderSite(const uint8_t* cur, const uint8_t* partner, int x, int s) {
  constexpr int c = kParity ? -1 : 1;
  if constexpr ((kParity == 0) == GreenAtEven(kKind)) {
    return {cur[x + s], cur[x], partner[x]};
  } else {
    return {cur[x], (cur[x + c] + partner[x]) >> 1, partner[x + s]};
  }
}

// Column pairs [begin, end); s is +1 in the even columns and oddSide in the odd ones.
template <RowKind kKind>
void BorderColumns(const uint8_t* cur, const uint8_t* partner, uint8_t* out, int begin, int end,
                   int oddSide, const GainTables& g) {
  for (int x = begin; x < end; x += 2) {
    StorePixel<kKind>(out + 3 * x, BorderSite<kKind, 0>(cur, partner, x, 1), g);
    StorePixel<kKind>(out + 3 * x + 3, BorderSite<kKind, 1>(cur, partner, x + 1, oddSide), g);
  }
}

// Border columns of a whole row: the odd columns of the last chunk look left.
template <RowKind kKind>
void BorderRow(const uint8_t* cur, const uint8_t* partner, uint8_t* out, int width,
               const GainTables& g) {
  BorderColumns<kKind>(cur, partner, out, 0, width - 8, 1, g);
  BorderColumns<kKind>(cur, partner, out, width - 8, width, -1, g);
}

template <class Kernel, RowKind kKind>
void InteriorColumns(const InteriorRow& row, int begin, int end, const GainTables& g) {
  const uint8_t* const* src = row.src + 2;  // src[dy] is the row dy below, -2 <= dy <= 2
  for (int x = begin; x < end; ++x) {
    const Taps<int> t = GatherTaps<int>([&](int dy, int dx) { return int(src[dy][x + dx]); });
    const SiteValues<int> v =
        GreenColumn<kKind>(x) ? InteriorSite<Kernel, true>(t) : InteriorSite<Kernel, false>(t);
    StorePixel<kKind>(row.dst + 3 * x, v, g);
  }
}

// Null: the scalar reference does every interior column.
InteriorFn PickInterior([[maybe_unused]] int kernel, [[maybe_unused]] RowKind kind) {
#if defined(TARVIK_X86)
  return PickForCpu<InteriorFn>(nullptr, kInteriorSse2[kernel][kind], kInteriorSsse3[kernel][kind],
                                kInteriorAvx2[kernel][kind]);
#else
  return nullptr;
#endif
}

// The rows a frame is demosaiced with, made once per call.
struct RowPlan {
  PlaneRows plane;
  PixelRows out;
  int width, height;
  int tail;           // first interior column
  InteriorRow gains;  // a row with only its gains set
  const GainTables* tables;
};

// Source row r. Rows 0, 1, height-2 and height-1 are border rows; in the others columns
// tail .. width-9 are interior. A row's 2x2 cells pair it with the row below, the last two
// rows with the row above.
template <class Kernel, RowKind kKind>
void DemosaicRow(const RowPlan& p, InteriorFn fast, int r) {
  const bool last = r >= p.height - 2;
  const uint8_t* cur = p.plane[r];
  const uint8_t* partner = p.plane[last ? r - 1 : r + 1];
  uint8_t* out = p.out[r];
  const GainTables& g = *p.tables;
  const int interiorEnd = p.width - 8;
  if (r < 2 || last) {
    BorderRow<kKind>(cur, partner, out, p.width, g);
    return;
  }
  BorderColumns<kKind>(cur, partner, out, 0, p.tail, 1, g);
  InteriorRow row = p.gains;
  for (int dy = -2; dy <= 2; ++dy) row.src[2 + dy] = p.plane[r + dy];
  row.dst = out;
  const int done = fast ? fast(row, p.tail, interiorEnd) : p.tail;
  InteriorColumns<Kernel, kKind>(row, done, interiorEnd, g);
  BorderColumns<kKind>(cur, partner, out, interiorEnd, p.width, -1, g);
}

// The routine of one kernel and row kind for one row.
using DemosaicRowFn = void (*)(const RowPlan& p, InteriorFn fast, int r);

template <class Kernel>
constexpr DemosaicRowFn kRowOf[4] = {DemosaicRow<Kernel, kRowGB>, DemosaicRow<Kernel, kRowRG>,
                                     DemosaicRow<Kernel, kRowBG>, DemosaicRow<Kernel, kRowGR>};

// [nPattern]: the row kinds of the even and of the odd source rows.
constexpr RowKind kPatternRows[4][2] = {
    {kRowGB, kRowRG}, {kRowBG, kRowGR}, {kRowRG, kRowGB}, {kRowGR, kRowBG}};

}  // namespace

bool DemosaicRows(const GainFactors& gains, PlaneRows plane, PixelRows out, int width, int height,
                  int32_t pattern, int32_t kernel, int32_t begin, int32_t end) {
  if (!DemosaicTakes(pattern, kernel) || !DemosaicSizeOk(width, height)) return false;
  if (kernel == kKernelDirectional) {
    const DirectionalFrame f{plane,
                             out,
                             width,
                             height,
                             pattern == kGB_RG || pattern == kGR_BG ? 0 : 1,
                             pattern == kGB_RG || pattern == kBG_GR ? 0 : 1,
                             {uint16_t(gains.blue), uint16_t(gains.green), uint16_t(gains.red)}};
    DirectionalRows(f, std::max(begin, 0), std::min(end, int32_t(height)));
    return true;
  }
  const bool is3x3 = kernel == kKernel3x3;
  const DemosaicRowFn* rowOf = is3x3 ? kRowOf<Kernel3x3> : kRowOf<Kernel5x5>;
  const int index = is3x3 ? Kernel3x3::kIndex : Kernel5x5::kIndex;
  const RowKind kinds[2] = {kPatternRows[pattern][0], kPatternRows[pattern][1]};
  const InteriorFn fast[2] = {PickInterior(index, kinds[0]), PickInterior(index, kinds[1])};
  RowPlan p{plane, out, width, height, 0, InteriorRow{}, nullptr};
  p.gains.gain[0] = uint16_t(gains.blue);
  p.gains.gain[1] = uint16_t(gains.green);
  p.gains.gain[2] = uint16_t(gains.red);
  const GainTables tables(p.gains.gain);
  p.tables = &tables;
  // Tail of the column-chunk plan: width mod 8, or 8 when width is a multiple of 8.
  p.tail = width % 8 == 0 ? 8 : width % 8;
  for (int r = std::max(begin, 0); r < std::min(end, int32_t(height)); ++r)
    rowOf[kinds[r & 1]](p, fast[r & 1], r);
  return true;
}

bool DemosaicFrame(const GainFactors& gains, PlaneRows plane, PixelRows out, int width, int height,
                   int32_t pattern, int32_t kernel) {
  return DemosaicRows(gains, plane, out, width, height, pattern, kernel, 0, height);
}

}  // namespace tarvik
