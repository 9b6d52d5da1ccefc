// The interior formulas of the two kernels, written once for a lane type T: int in the
// reference paths, a vector of 16-bit words in the SIMD paths of 8-bit planes; Top is the
// sample maximum (Top255, or an int for wider samples). Every value shifted is
// non-negative and each shifted term is rounded down on its own.
#pragma once

#include "demosaic_interior.h"

namespace tarvik {
// Internal linkage: each SIMD file compiles these for its own instruction set, and the
// linker must not pick one file's copy for another.
namespace {

// Samples around the pixel: n/s are the rows above/below, w/e the columns left/right,
// the suffix 2 means two samples away.
template <class T>
struct Taps {
  T c;
  T w, e, n, s;
  T nw, ne, sw, se;
  T w2, e2, n2, s2;
};

// The taps of the pixel at column x, with at(dy, dx) giving S(dy, dx) in the lane type.
template <class T, class At>
Taps<T> GatherTaps(At at) {
  Taps<T> t;
  t.c = at(0, 0);
  t.w = at(0, -1), t.e = at(0, 1), t.n = at(-1, 0), t.s = at(1, 0);
  t.nw = at(-1, -1), t.ne = at(-1, 1), t.sw = at(1, -1), t.se = at(1, 1);
  t.w2 = at(0, -2), t.e2 = at(0, 2), t.n2 = at(-2, 0), t.s2 = at(2, 0);
  return t;
}

// One pixel's values: `row` is the colour of the row's red or blue sites (row chroma at a
// green site, own colour at a red or blue site), `other` the remaining chroma.
template <class T>
struct SiteValues {
  T row;
  T green;
  T other;
};

inline int Max0(int v) { return v < 0 ? 0 : v; }
inline int Min255(int v) { return v > 255 ? 255 : v; }

// Clamps to 0 .. the sample maximum: Top255 for 8-bit planes (any lane type), an int for
// wider samples (the scalar lane only).
template <class T>
T ClampTo(T v, Top255) {
  return Min255(Max0(v));
}
template <class T>
T MinTo(T v, Top255) {
  return Min255(v);
}
inline int ClampTo(int v, int top) { return v < 0 ? 0 : v > top ? top : v; }
inline int MinTo(int v, int top) { return v > top ? top : v; }

// Bilinear.
struct Kernel3x3 {
  static constexpr int kIndex = 0;

  template <class T, class Top>
  static SiteValues<T> AtGreen(const Taps<T>& t, Top) {
    return {(t.w + t.e) >> 1, t.c, (t.n + t.s) >> 1};
  }
  template <class T, class Top>
  static SiteValues<T> AtChroma(const Taps<T>& t, Top) {
    return {t.c, (t.w + t.e + t.n + t.s) >> 2, (t.nw + t.ne + t.sw + t.se) >> 2};
  }
};

// Gradient-corrected: the bilinear estimate plus a correction from the pixel's own colour.
struct Kernel5x5 {
  static constexpr int kIndex = 1;

  template <class T, class Top>
  static SiteValues<T> AtGreen(const Taps<T>& t, Top top) {
    const T diagonal = t.nw + t.ne + t.sw + t.se;
    const T across = t.w2 + t.e2;
    const T down = t.n2 + t.s2;
    const T own = (t.c * 5) >> 3;
    const T row = ((t.w + t.e) >> 1) + own + (down >> 4) - ((diagonal + across) >> 3);
    const T column = ((t.n + t.s) >> 1) + own + (across >> 4) - ((diagonal + down) >> 3);
    return {ClampTo(row, top), t.c, ClampTo(column, top)};
  }
  template <class T, class Top>
  static SiteValues<T> AtChroma(const Taps<T>& t, Top top) {
    const T same = t.n2 + t.s2 + t.w2 + t.e2;
    // The floor at 0 comes before half of the own sample is added.
    const T green = MinTo(Max0(((t.w + t.e + t.n + t.s) >> 2) - (same >> 3)) + (t.c >> 1), top);
    const T other = ((t.nw + t.ne + t.sw + t.se) >> 2) + ((t.c * 3) >> 2) - ((same * 3) >> 4);
    return {t.c, green, ClampTo(other, top)};
  }
};

template <class Kernel, bool kGreenSite, class T, class Top>
SiteValues<T> InteriorSite(const Taps<T>& t, Top top) {
  if constexpr (kGreenSite) {
    return Kernel::AtGreen(t, top);
  } else {
    return Kernel::AtChroma(t, top);
  }
}

}  // namespace
}  // namespace tarvik
