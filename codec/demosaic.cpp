// The demosaic framing (row plan, column chunks, border interpolation, gains, placement) and
// the scalar reference of the interior. The SIMD files only replace interior columns.
#include "demosaic.h"

#include <cstddef>

#include "cpu.h"
#include "demosaic_interior.h"
#include "demosaic_kernels.h"
#include "white_balance.h"

namespace tarvik {
namespace {

template <RowKind kKind>
constexpr bool GreenColumn(int x) {
  return (x % 2 == 0) == GreenAtEven(kKind);
}

template <RowKind kKind>
void StorePixel(uint8_t* out, const SiteValues<int>& v, const uint16_t gain[3]) {
  const int blue = BlueRow(kKind) ? v.row : v.other;
  const int red = BlueRow(kKind) ? v.other : v.row;
  out[0] = ApplyGain(uint32_t(blue), gain[0]);
  out[1] = ApplyGain(uint32_t(v.green), gain[1]);
  out[2] = ApplyGain(uint32_t(red), gain[2]);
}

// Border interpolation of columns [begin, end): each column pair of `cur` forms a 2x2 cell
// with the same columns of `partner`, the row below or above.
template <RowKind kKind>
void BorderColumns(const uint8_t* cur, const uint8_t* partner, uint8_t* out, int begin, int end,
                   int width, const uint16_t gain[3]) {
  for (int x = begin; x < end; ++x) {
    const bool odd = x % 2 != 0;
    const int c = odd ? -1 : 1;                    // the green beside a red or blue site
    const int s = odd && x >= width - 8 ? -1 : 1;  // the last chunk's odd columns look left
    SiteValues<int> v;
    if (GreenColumn<kKind>(x)) {
      v = {cur[x + s], cur[x], partner[x]};
    } else {
      v = {cur[x], (cur[x + c] + partner[x]) >> 1, partner[x + s]};
    }
    StorePixel<kKind>(out + 3 * x, v, gain);
  }
}

template <class Kernel, RowKind kKind>
void InteriorColumns(const InteriorRow& row, int begin, int end) {
  const uint8_t* const* src = row.src + 2;  // src[dy] is the row dy below, -2 <= dy <= 2
  for (int x = begin; x < end; ++x) {
    Taps<int> t;
    t.c = src[0][x];
    t.w = src[0][x - 1];
    t.e = src[0][x + 1];
    t.n = src[-1][x];
    t.s = src[1][x];
    t.nw = src[-1][x - 1];
    t.ne = src[-1][x + 1];
    t.sw = src[1][x - 1];
    t.se = src[1][x + 1];
    t.w2 = src[0][x - 2];
    t.e2 = src[0][x + 2];
    t.n2 = src[-2][x];
    t.s2 = src[2][x];
    const SiteValues<int> v = GreenColumn<kKind>(x) ? InteriorSite<Kernel, true>(t)
                                                     : InteriorSite<Kernel, false>(t);
    StorePixel<kKind>(row.dst + 3 * x, v, row.gain);
  }
}

InteriorFn PickInterior(int kernel, RowKind kind) {
#if defined(TARVIK_X86)
  const int features = CpuFeatures();
  if (features & kCpuAVX2) return kInteriorAvx2[kernel][kind];
  if (features & kCpuSSSE3) return kInteriorSsse3[kernel][kind];
  if (features & kCpuSSE2) return kInteriorSse2[kernel][kind];
#else
  (void)kernel;
  (void)kind;
#endif
  return nullptr;
}

// One call: source rows parity, parity+2, ...; the first and the last of them are border
// rows, the ones between are middle rows whose columns tail .. width-9 are interior.
template <class Kernel, RowKind kKind>
void DemosaicRows(const ConverterState& state, uint8_t* dst, const uint8_t* plane, int parity,
                  int width, int height, int tail) {
  InteriorRow row;
  row.gain[0] = uint16_t(UnpackGain(state.qwBGain));
  row.gain[1] = uint16_t(UnpackGain(state.qwGGain));
  row.gain[2] = uint16_t(UnpackGain(state.qwRGain));
  const InteriorFn fast = PickInterior(Kernel::kIndex, kKind);
  const ptrdiff_t stride = ptrdiff_t(DestStride(width));
  const int interiorEnd = width - 8;
  auto source = [&](int r) { return plane + ptrdiff_t(r) * width; };

  for (int r = parity;; r += 2) {
    const bool last = r >= height - 2;
    const uint8_t* cur = source(r);
    const uint8_t* partner = source(last ? r - 1 : r + 1);
    uint8_t* out = dst + ptrdiff_t(height - 1 - r) * stride;
    if (r == parity || last) {
      BorderColumns<kKind>(cur, partner, out, 0, width, width, row.gain);
    } else {
      BorderColumns<kKind>(cur, partner, out, 0, tail, width, row.gain);
      for (int dy = -2; dy <= 2; ++dy) row.src[2 + dy] = source(r + dy);
      row.dst = out;
      const int done = fast ? fast(row, tail, interiorEnd) : tail;
      InteriorColumns<Kernel, kKind>(row, done, interiorEnd);
      BorderColumns<kKind>(cur, partner, out, interiorEnd, width, width, row.gain);
    }
    if (last) break;
  }
}

}  // namespace

#define TARVIK_DEMOSAIC(kernel, kind)                                                      \
  void Demosaic##kernel##kind(const ConverterState& state, uint8_t* dst, const uint8_t* plane, \
                              int parity, int width, int height, int tail) {               \
    DemosaicRows<Kernel##kernel, kRow##kind>(state, dst, plane, parity, width, height, tail); \
  }

TARVIK_DEMOSAIC(3x3, GB)
TARVIK_DEMOSAIC(3x3, RG)
TARVIK_DEMOSAIC(3x3, BG)
TARVIK_DEMOSAIC(3x3, GR)
TARVIK_DEMOSAIC(5x5, GB)
TARVIK_DEMOSAIC(5x5, RG)
TARVIK_DEMOSAIC(5x5, BG)
TARVIK_DEMOSAIC(5x5, GR)

#undef TARVIK_DEMOSAIC

const DemosaicFn kDemosaic3x3[4][2] = {
    {Demosaic3x3GB, Demosaic3x3RG},
    {Demosaic3x3BG, Demosaic3x3GR},
    {Demosaic3x3RG, Demosaic3x3GB},
    {Demosaic3x3GR, Demosaic3x3BG},
};

const DemosaicFn kDemosaic5x5[4][2] = {
    {Demosaic5x5GB, Demosaic5x5RG},
    {Demosaic5x5BG, Demosaic5x5GR},
    {Demosaic5x5RG, Demosaic5x5GB},
    {Demosaic5x5GR, Demosaic5x5BG},
};

}  // namespace tarvik
