// The directional kernel, scalar reference. Works on strips of rows copied with a mirrored
// margin into 16-bit planes, one plane per step:
//  1. at every pixel, the colour difference green - chroma along the row (dh) and along the
//     column (dv), from the Hamilton-Adams estimate (neighbour mean plus the second
//     difference of the site's own colour), kept 4x so it is exact;
//  2. the gradients of those differences across their own direction, summed over 5x5;
//  3. green at red and blue sites: the site plus a blend of the two smoothed differences,
//     weighted in eighths by the squares of the opposite gradient sums;
//  4. the other chroma at red and blue sites: green minus the mean difference of the four
//     diagonal neighbours (all sites of that colour);
//  5. at green sites, both chromas from the differences of the four neighbours, blended with
//     the weight of step 3.
// A flat field of any colour makes every difference the same, so it comes back exactly.
#include "demosaic_directional.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace tarvik {
namespace {

// Mirrored margin of a strip: the reach of the steps, raised to an even count so that the
// strip's planes keep the frame's Bayer phase.
constexpr int kMargin = 8;
static_assert(kMargin >= kDirectionalReach && kMargin % 2 == 0, "margin covers the reach");
constexpr int kStripRows = 32;

// Index i folded into [0, n) by mirroring at the first and the last sample (n >= 2). The
// period 2(n-1) is even, so a sample keeps its colour.
int Mirror(int i, int n) {
  const int period = 2 * (n - 1);
  i %= period;
  if (i < 0) i += period;
  return i < n ? i : period - i;
}

int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// v / 2^n rounded to nearest, halves up, for |v| < 2^20, without shifting a negative value.
int RoundShift(int v, int n) {
  constexpr int kBias = 1 << 20;
  return ((v + kBias + (1 << (n - 1))) >> n) - (kBias >> n);
}

// The weight of the horizontal estimate in eighths: the count of k with 16 gv > kRatio[k] gh.
// kRatio[k] / 16 is about sqrt((2k+1) / (15-2k)), the ratio gv / gh at which
// gv^2 / (gh^2 + gv^2) crosses (2k+1) / 16; so the count rounds that share to eighths.
constexpr int kRatio[8] = {4, 8, 11, 14, 18, 24, 33, 62};

int HorizontalEighths(int gh, int gv) {
  int t = 0;
  for (int n : kRatio) t += 16 * gv > n * gh ? 1 : 0;
  return t;
}

// (t dh + (8 - t) dv) / 2^shift, rounded.
int Blend(int t, int dh, int dv, int shift) { return RoundShift(t * dh + (8 - t) * dv, shift); }

class Strip {
 public:
  explicit Strip(int width) : m_width(width + 2 * kMargin) {}

  // Demosaics the output rows [first, first + count) of source rows, count <= kStripRows.
  void Run(const GainTables& g, PlaneRows plane, PixelRows out, int width, int height,
           int32_t pattern, int first, int count);

 private:
  using Plane = std::vector<int16_t>;
  int16_t* Row(Plane& p, int y) { return p.data() + ptrdiff_t(y) * m_width; }

  int m_width;  // samples per plane row, margins included
  Plane m_mosaic, m_dh, m_dv, m_gh, m_gv, m_sum, m_boxH, m_boxV, m_green, m_other;
};

void Strip::Run(const GainTables& g, PlaneRows plane, PixelRows out, int width, int height,
                int32_t pattern, int first, int count) {
  const int rows = count + 2 * kMargin;
  const int w = m_width;
  const size_t size = size_t(rows) * size_t(w);
  for (Plane* p : {&m_mosaic, &m_dh, &m_dv, &m_gh, &m_gv, &m_sum, &m_boxH, &m_boxV, &m_green,
                   &m_other})
    p->assign(size, 0);
  // Strip row y is source row first - kMargin + y; kMargin is even, so its parity is that of
  // first + y, and column x has the parity of source column x - kMargin.
  const int greenParity = (pattern == kGB_RG || pattern == kGR_BG) ? 0 : 1;
  const int blueRowParity = (pattern == kGB_RG || pattern == kBG_GR) ? 0 : 1;
  auto isGreen = [&](int y, int x) { return ((first + y + x) & 1) == greenParity; };

  for (int y = 0; y < rows; ++y) {
    const uint8_t* src = plane[Mirror(first - kMargin + y, height)];
    int16_t* m = Row(m_mosaic, y);
    for (int x = 0; x < w; ++x) m[x] = src[Mirror(x - kMargin, width)];
  }
  // Step 1: 4 (green - chroma) along the row and along the column.
  for (int y = 0; y < rows; ++y) {
    const int16_t* m = Row(m_mosaic, y);
    int16_t* dh = Row(m_dh, y);
    for (int x = 2; x < w - 2; ++x) {
      const int e = 2 * (m[x - 1] + m[x + 1]) - 2 * m[x] - m[x - 2] - m[x + 2];
      dh[x] = int16_t(isGreen(y, x) ? -e : e);
    }
  }
  for (int y = 2; y < rows - 2; ++y) {
    const int16_t *n2 = Row(m_mosaic, y - 2), *n = Row(m_mosaic, y - 1), *m = Row(m_mosaic, y);
    const int16_t *s = Row(m_mosaic, y + 1), *s2 = Row(m_mosaic, y + 2);
    int16_t* dv = Row(m_dv, y);
    for (int x = 0; x < w; ++x) {
      const int e = 2 * (n[x] + s[x]) - 2 * m[x] - n2[x] - s2[x];
      dv[x] = int16_t(isGreen(y, x) ? -e : e);
    }
  }
  // Step 2: gradients (a quarter of the step in the 4x difference), then 5x5 sums plus one.
  for (int y = 0; y < rows; ++y) {
    const int16_t* dh = Row(m_dh, y);
    int16_t* gh = Row(m_gh, y);
    for (int x = 3; x < w - 3; ++x) gh[x] = int16_t(std::abs(dh[x + 1] - dh[x - 1]) >> 2);
  }
  for (int y = 3; y < rows - 3; ++y) {
    const int16_t *n = Row(m_dv, y - 1), *s = Row(m_dv, y + 1);
    int16_t* gv = Row(m_gv, y);
    for (int x = 0; x < w; ++x) gv[x] = int16_t(std::abs(s[x] - n[x]) >> 2);
  }
  auto boxSum = [&](Plane& grad, Plane& box) {
    for (int y = 5; y < rows - 5; ++y) {
      int16_t* sum = Row(m_sum, y);
      for (int x = 0; x < w; ++x) {
        int v = 0;
        for (int dy = -2; dy <= 2; ++dy) v += Row(grad, y + dy)[x];
        sum[x] = int16_t(v);
      }
      int16_t* b = Row(box, y);
      for (int x = 5; x < w - 5; ++x)
        b[x] = int16_t(1 + sum[x - 2] + sum[x - 1] + sum[x] + sum[x + 1] + sum[x + 2]);
    }
  };
  boxSum(m_gh, m_boxH);
  boxSum(m_gv, m_boxV);
  // Step 3: green.
  for (int y = 5; y < rows - 5; ++y) {
    const int16_t *m = Row(m_mosaic, y), *dh = Row(m_dh, y);
    const int16_t *n = Row(m_dv, y - 1), *dv = Row(m_dv, y), *s = Row(m_dv, y + 1);
    const int16_t *bh = Row(m_boxH, y), *bv = Row(m_boxV, y);
    int16_t* green = Row(m_green, y);
    for (int x = 5; x < w - 5; ++x) {
      if (isGreen(y, x)) {
        green[x] = m[x];
        continue;
      }
      const int h = dh[x - 1] + 2 * dh[x] + dh[x + 1];  // 16 (green - chroma)
      const int v = n[x] + 2 * dv[x] + s[x];
      green[x] = int16_t(Clamp255(m[x] + Blend(HorizontalEighths(bh[x], bv[x]), h, v, 7)));
    }
  }
  // Step 4: the other chroma at red and blue sites.
  for (int y = 6; y < rows - 6; ++y) {
    const int16_t *mn = Row(m_mosaic, y - 1), *ms = Row(m_mosaic, y + 1);
    const int16_t *gn = Row(m_green, y - 1), *gs = Row(m_green, y + 1), *gc = Row(m_green, y);
    int16_t* other = Row(m_other, y);
    for (int x = 6; x < w - 6; ++x) {
      if (isGreen(y, x)) continue;
      const int diagonal = gn[x - 1] - mn[x - 1] + gn[x + 1] - mn[x + 1] + gs[x - 1] - ms[x - 1] +
                           gs[x + 1] - ms[x + 1];
      other[x] = int16_t(Clamp255(gc[x] - RoundShift(diagonal, 2)));
    }
  }
  // Step 5 and the output.
  for (int y = kMargin; y < kMargin + count; ++y) {
    const int r = first - kMargin + y;
    const bool blueRow = (r & 1) == blueRowParity;
    const int16_t *m = Row(m_mosaic, y), *mn = Row(m_mosaic, y - 1), *ms = Row(m_mosaic, y + 1);
    const int16_t *gc = Row(m_green, y), *gn = Row(m_green, y - 1), *gs = Row(m_green, y + 1);
    const int16_t *oc = Row(m_other, y), *on = Row(m_other, y - 1), *os = Row(m_other, y + 1);
    const int16_t *bh = Row(m_boxH, y), *bv = Row(m_boxV, y);
    uint8_t* dst = out[r];
    for (int x = kMargin; x < kMargin + width; ++x) {
      int rowColour, green, otherColour;  // the row's chroma, green, the column's chroma
      if (isGreen(y, x)) {
        // Left and right are sites of the row's chroma, above and below of the other one.
        const int t = HorizontalEighths(bh[x], bv[x]);
        green = m[x];
        const int rowAcross = gc[x - 1] - m[x - 1] + gc[x + 1] - m[x + 1];
        const int rowDown = gn[x] - on[x] + gs[x] - os[x];
        const int otherAcross = gc[x - 1] - oc[x - 1] + gc[x + 1] - oc[x + 1];
        const int otherDown = gn[x] - mn[x] + gs[x] - ms[x];
        rowColour = Clamp255(green - Blend(t, rowAcross, rowDown, 4));
        otherColour = Clamp255(green - Blend(t, otherAcross, otherDown, 4));
      } else {
        rowColour = m[x];
        green = gc[x];
        otherColour = oc[x];
      }
      uint8_t* px = dst + 3 * (x - kMargin);
      const int blue = blueRow ? rowColour : otherColour;
      const int red = blueRow ? otherColour : rowColour;
      px[0] = g.blue[blue];
      px[1] = g.green[green];
      px[2] = g.red[red];
    }
  }
}

}  // namespace

void DirectionalRows(const GainTables& gains, PlaneRows plane, PixelRows out, int width,
                     int height, int32_t pattern, int begin, int end) {
  Strip strip(width);
  for (int first = begin; first < end; first += kStripRows)
    strip.Run(gains, plane, out, width, height, pattern, first, std::min(kStripRows, end - first));
}

}  // namespace tarvik
