// The interior step of the SIMD paths, generic over the vector type. A step computes 16 pixels
// per 128-bit lane as two halves in 16-bit words, the even columns and the odd ones: each tap
// of a half is one unaligned load with the odd bytes masked off, so no word shifting is
// needed. Both halves go through the kernel's formulas, are packed to bytes (evens then odds in
// each lane) and stored as blue-green-red.
// Included only by the demosaic_<isa>.cpp files.
#pragma once

#include <algorithm>

#include "demosaic_directional_steps.h"
#include "demosaic_interior.h"
#include "demosaic_kernels.h"
#include "simd_vectors.h"

namespace tarvik {
namespace {  // see demosaic_kernels.h: one copy per instruction set

// Samples p[0], p[2], ... as words.
template <class V>
V Evens(const uint8_t* p) {
  return V::Load(p) & V::Set16(0x00FF);
}

// ApplyGain before its clamp: (v << 6) * g >> 16 is (v * g) >> 10, at most 16320.
template <class V>
V Gain(V v, V g) {
  return MulHiU(v << 6, g);
}

// The interior columns [begin, end) of one row, or none when fewer than one step. The last
// step may overlap the one before: pixels depend only on the source, so they come out equal.
template <class V, class Kernel, RowKind kKind>
int InteriorSimd(const InteriorRow& row, int begin, int end) {
  constexpr int kStep = 16 * V::kLanes;
  if (end - begin < kStep) return begin;
  const V blueGain = V::Set16(row.gain[0]);
  const V greenGain = V::Set16(row.gain[1]);
  const V redGain = V::Set16(row.gain[2]);
  const V& rowGain = BlueRow(kKind) ? blueGain : redGain;
  const V& otherGain = BlueRow(kKind) ? redGain : blueGain;
  for (int x = begin;; x = std::min(x + kStep, end - kStep)) {
    const uint8_t* const* src = row.src + 2;  // src[dy] is the row dy below
    const Taps<V> even = GatherTaps<V>([&](int dy, int dx) { return Evens<V>(src[dy] + x + dx); });
    const Taps<V> odd =
        GatherTaps<V>([&](int dy, int dx) { return Evens<V>(src[dy] + x + 1 + dx); });
    const SiteValues<V> e = InteriorSite<Kernel, GreenAtEven(kKind)>(even, Top255{});
    const SiteValues<V> o = InteriorSite<Kernel, !GreenAtEven(kKind)>(odd, Top255{});
    const V rowColour = PackUs(Gain(e.row, rowGain), Gain(o.row, rowGain));
    const V green = PackUs(Gain(e.green, greenGain), Gain(o.green, greenGain));
    const V otherColour = PackUs(Gain(e.other, otherGain), Gain(o.other, otherGain));
    if (BlueRow(kKind)) {
      StoreBgr<PixelOrder::kEvensThenOdds>(row.dst + 3 * x, rowColour, green, otherColour);
    } else {
      StoreBgr<PixelOrder::kEvensThenOdds>(row.dst + 3 * x, otherColour, green, rowColour);
    }
    if (x + kStep >= end) break;
  }
  return end;
}

// Two chunks of the directional kernel's colours (words, in pixel order) with the gains, as
// blue-green-red bytes.
template <class V>
void StoreColours(uint8_t* dst, Bgr<V> a, Bgr<V> b, const uint16_t gain[3]) {
  const V blue = V::Set16(gain[0]), green = V::Set16(gain[1]), red = V::Set16(gain[2]);
  StoreBgr<PixelOrder::kInOrder>(dst, PackInOrder(Gain(a.b, blue), Gain(b.b, blue)),
                                 PackInOrder(Gain(a.g, green), Gain(b.g, green)),
                                 PackInOrder(Gain(a.r, red), Gain(b.r, red)));
}

// The widest steps first, then one lane for what is left.
template <class V, class Kernel, RowKind kKind>
int Interior(const InteriorRow& row, int begin, int end) {
  const int x = InteriorSimd<V, Kernel, kKind>(row, begin, end);
  if constexpr (V::kLanes > 1) return InteriorSimd<V128, Kernel, kKind>(row, x, end);
  return x;
}

}  // namespace
}  // namespace tarvik

// The InteriorTable of vector type V.
#define TARVIK_INTERIOR_TABLE(V)                                         \
  {                                                                      \
    {Interior<V, Kernel3x3, kRowGB>, Interior<V, Kernel3x3, kRowRG>,     \
     Interior<V, Kernel3x3, kRowBG>, Interior<V, Kernel3x3, kRowGR>},    \
    {                                                                    \
      Interior<V, Kernel5x5, kRowGB>, Interior<V, Kernel5x5, kRowRG>,    \
          Interior<V, Kernel5x5, kRowBG>, Interior<V, Kernel5x5, kRowGR> \
    }                                                                    \
  }
