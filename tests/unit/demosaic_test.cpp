// Behaviour of the demosaic routines, checked on the scalar reference path.
#include "demosaic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cpu.h"
#include "mosaic_scene.h"
#include "white_balance.h"

namespace tarvik {
namespace {

constexpr uint8_t kCanary = 0xA5;

// A w x h Bayer plane and its output frame, each in an allocation of exactly its size.
class Frame {
 public:
  Frame(int width, int height, uint8_t fill = 0)
      : m_width(width),
        m_height(height),
        m_plane(size_t(width) * height, fill),
        m_dst(size_t(OutputFrameBytes(width, height)), kCanary) {}

  uint8_t& At(int r, int x) { return m_plane[size_t(r) * m_width + x]; }
  void FillRandom(uint32_t seed, int maxValue = 255) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> dist(0, maxValue);
    for (uint8_t& v : m_plane) v = uint8_t(dist(rng));
  }

  void Run(int kernel, int pattern, GainFactors f = {}) {
    ASSERT_TRUE(DemosaicFrame(f, m_plane.data(), m_dst.data(), m_width, m_height, pattern, kernel));
  }

  // Output bytes (blue, green, red) of source pixel (r, x).
  const uint8_t* Pixel(int r, int x) const {
    return m_dst.data() + DestStride(m_width) * (m_height - 1 - r) + 3 * x;
  }
  const std::vector<uint8_t>& Dst() const { return m_dst; }
  const uint8_t* Plane() const { return m_plane.data(); }
  uint8_t* Out() { return m_dst.data(); }

 private:
  int m_width, m_height;
  std::vector<uint8_t> m_plane;
  std::vector<uint8_t> m_dst;
};

#define EXPECT_PIXEL(frame, r, x, b, g, rd)                                                       \
  do {                                                                                            \
    const uint8_t* p_ = (frame).Pixel(r, x);                                                      \
    EXPECT_EQ((int(p_[0]) << 16) | (int(p_[1]) << 8) | p_[2], ((b) << 16) | ((g) << 8) | (rd))    \
        << "pixel (" << (r) << ", " << (x) << ") is " << int(p_[0]) << ", " << int(p_[1]) << ", " \
        << int(p_[2]);                                                                            \
  } while (0)

using tarvik_test::SiteColour;

class DemosaicTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCpuFeatureMask(0); }
  void TearDown() override { SetCpuFeatureMask(AllCpuFeatures()); }
};

TEST_F(DemosaicTest, BilinearInteriorAveragesTheNearestSamplesOfEachColour) {
  for (int redFactor : {1024, 1536}) {
    Frame f(32, 8, 7);
    const int neighbourhood[3][4] = {{40, 90, 41, 0}, {80, 120, 95, 131}, {42, 101, 44, 0}};
    for (int dy = 0; dy < 3; ++dy)
      for (int dx = 0; dx < 4; ++dx)
        if (neighbourhood[dy][dx]) f.At(1 + dy, 8 + dx) = uint8_t(neighbourhood[dy][dx]);
    f.Run(kKernel3x3, kGB_RG, {1024, 1024, redFactor});
    const uint8_t* blueSite = f.Dst().data() + 5 * 96 + 3 * 9;
    EXPECT_EQ(blueSite, f.Pixel(2, 9));
    EXPECT_PIXEL(f, 2, 9, 120, 91, redFactor == 1024 ? 41 : 61);
    EXPECT_PIXEL(f, 2, 10, 125, 95, redFactor == 1024 ? 42 : 63);
  }
}

struct UniformCase {
  int value;
  GainFactors factors;
  int blue, green, red;    // every pixel of 3x3, and of 5x5 except below
  int greenSiteChroma5x5;  // both chroma values at 5x5 interior green sites, before gain
};

const UniformCase kUniformCases[] = {
    {100, {1024, 1024, 1024}, 100, 100, 100, 99}, {255, {1024, 1024, 1024}, 255, 255, 255, 254},
    {0, {1024, 1024, 1024}, 0, 0, 0, 0},          {200, {768, 1024, 1536}, 150, 200, 255, 200},
    {100, {1023, 1023, 1023}, 99, 99, 99, 99},    {255, {1023, 1023, 1023}, 254, 254, 254, 254},
    {100, {2048, 2048, 2048}, 200, 200, 200, 99}, {200, {2048, 0, 2048}, 255, 0, 255, 200},
    {100, {0, 1024, 0}, 0, 100, 0, 99},
};

TEST_F(DemosaicTest, UniformPlaneGivesItsValueTimesEachGain) {
  for (const UniformCase& u : kUniformCases) {
    for (int pattern = 0; pattern < 4; ++pattern) {
      for (int kernel : {kKernel3x3, kKernel5x5}) {
        SCOPED_TRACE(testing::Message()
                     << "value " << u.value << " pattern " << pattern << " kernel " << kernel);
        const int w = 34, h = 9;  // tail 2: interior columns 2..25, rows 2..6
        Frame f(w, h, uint8_t(u.value));
        f.Run(kernel, pattern, u.factors);
        for (int r = 0; r < h; ++r) {
          for (int x = 0; x < w; ++x) {
            const bool interior = r >= 2 && r <= h - 3 && x >= 2 && x <= w - 9;
            if (kernel == kKernel5x5 && interior && SiteColour(pattern, r, x) == 1) {
              const int c = u.greenSiteChroma5x5;
              EXPECT_PIXEL(f, r, x, ApplyGain(c, u.factors.blue), u.green,
                           ApplyGain(c, u.factors.red));
            } else {
              EXPECT_PIXEL(f, r, x, u.blue, u.green, u.red);
            }
          }
        }
      }
    }
  }
}

// The 13 samples the gradient-corrected kernel reads around (r, x).
struct GradientCase {
  const char* what;
  int r, x;  // pattern 0: row 4 is GB (green at even columns), row 5 is RG
  int c, w, e, n, s, nw, ne, sw, se, w2, e2, n2, s2;
  int blue, green, red;
};

const GradientCase kGradientCases[] = {
    // blue = 75 + 125 + (250 >> 4) - ((88 + 210) >> 3); red = 40 + 125 + (210 >> 4) - (338 >> 3)
    {"green site", 4, 10, 200, 60, 90, 30, 50, 8, 16, 24, 40, 100, 110, 120, 130, 178, 200, 136},
    // blue = 1 + 4 + (19 >> 4) - (8 >> 3); red = 3 + 4 + (3 >> 4) - (24 >> 3)
    {"green site, every term rounded", 4, 10, 7, 1, 2, 3, 4, 1, 1, 1, 2, 1, 2, 9, 10, 5, 7, 4},
    // green = min(255, (240 - 4) + 125); blue = 200 + 187 - (96 >> 4) = 381 -> 255
    {"red site saturates", 5, 10, 250, 240, 240, 240, 240, 200, 200, 200, 200, 8, 8, 8, 8, 255, 255,
     250},
    // green = max(0, (230 >> 2) - (460 >> 3)) + 60; blue = (88 >> 2) + (360 >> 2) - (1380 >> 4)
    {"red site", 5, 10, 120, 60, 90, 30, 50, 8, 16, 24, 40, 100, 110, 120, 130, 26, 60, 120},
    // green = max(0, 1 - 0) + 1; blue = 1 + (9 >> 2) - (12 >> 4)
    {"red site, every term rounded", 5, 10, 3, 1, 2, 2, 2, 1, 1, 1, 2, 1, 1, 1, 1, 3, 2, 3},
    // green = max(0, 0 - 127) + 127, not max(0, 0 - 127 + 127); red = 0 + 191 - 191
    {"blue site floors before adding half its own", 4, 11, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255,
     255, 255, 255, 127, 0},
};

TEST_F(DemosaicTest, GradientCorrectionRoundsEachTermDown) {
  for (const GradientCase& k : kGradientCases) {
    SCOPED_TRACE(k.what);
    Frame f(32, 10, 0);
    const int r = k.r, x = k.x;
    f.At(r, x) = uint8_t(k.c);
    f.At(r, x - 1) = uint8_t(k.w), f.At(r, x + 1) = uint8_t(k.e);
    f.At(r - 1, x) = uint8_t(k.n), f.At(r + 1, x) = uint8_t(k.s);
    f.At(r - 1, x - 1) = uint8_t(k.nw), f.At(r - 1, x + 1) = uint8_t(k.ne);
    f.At(r + 1, x - 1) = uint8_t(k.sw), f.At(r + 1, x + 1) = uint8_t(k.se);
    f.At(r, x - 2) = uint8_t(k.w2), f.At(r, x + 2) = uint8_t(k.e2);
    f.At(r - 2, x) = uint8_t(k.n2), f.At(r + 2, x) = uint8_t(k.s2);
    f.Run(kKernel5x5, kGB_RG);
    EXPECT_PIXEL(f, r, x, k.blue, k.green, k.red);
  }
}

// Border interpolation written out per cell, to check every border pixel of random planes.
void ExpectBorderPixel(Frame& f, int pattern, int width, int r, int partnerRow, int x) {
  const int colour = SiteColour(pattern, r, x);
  const int c = x % 2 ? -1 : 1;
  const int s = x % 2 && x >= width - 8 ? -1 : 1;
  int v[3];
  if (colour == 1) {
    const int rowChroma = SiteColour(pattern, r, x + s);
    v[1] = f.At(r, x);
    v[rowChroma] = f.At(r, x + s);
    v[2 - rowChroma] = f.At(partnerRow, x);
  } else {
    v[colour] = f.At(r, x);
    v[1] = (f.At(r, x + c) + f.At(partnerRow, x)) >> 1;
    v[2 - colour] = f.At(partnerRow, x + s);
  }
  EXPECT_PIXEL(f, r, x, v[0], v[1], v[2]);
}

TEST_F(DemosaicTest, BorderRowsAndChunksPairWithTheRightRow) {
  struct Size {
    int w, h;
  };
  for (Size size : {Size{16, 4}, Size{16, 5}, Size{10, 7}, Size{22, 6}, Size{40, 9}}) {
    for (int pattern = 0; pattern < 4; ++pattern) {
      for (int kernel : {kKernel3x3, kKernel5x5}) {
        SCOPED_TRACE(testing::Message()
                     << size.w << "x" << size.h << " pattern " << pattern << " kernel " << kernel);
        const int w = size.w, h = size.h, tail = w % 8 == 0 ? 8 : w % 8;
        Frame f(w, h);
        f.FillRandom(uint32_t(w * 100 + h * 10 + pattern));
        f.Run(kernel, pattern);
        for (int r = 0; r < h; ++r) {
          const int partner = r >= h - 2 ? r - 1 : r + 1;
          const bool middle = r >= 2 && r < h - 2;
          for (int x = 0; x < w; ++x) {
            if (!middle || x < tail || x >= w - 8) ExpectBorderPixel(f, pattern, w, r, partner, x);
          }
        }
      }
    }
  }
}

TEST_F(DemosaicTest, LastChunkOddColumnsTakeTheirSingleNeighbourFromTheLeft) {
  // Pattern 0, 16x4 (all border). Row 0 is GB: odd columns are blue sites whose red comes
  // from row 1; row 1 is RG: odd columns are green sites whose red is in row 1 itself.
  Frame f(16, 4, 0);
  for (int x = 0; x < 16; x += 2) f.At(1, x) = uint8_t(10 + x);  // reds of row 1
  f.Run(kKernel3x3, kGB_RG);
  for (int x : {1, 3, 5, 7}) {  // right neighbour
    EXPECT_EQ(f.Pixel(0, x)[2], 11 + x) << x;
    EXPECT_EQ(f.Pixel(1, x)[2], 11 + x) << x;
  }
  for (int x : {9, 11, 13, 15}) {  // left neighbour; column 15 reads nothing past the row
    EXPECT_EQ(f.Pixel(0, x)[2], 9 + x) << x;
    EXPECT_EQ(f.Pixel(1, x)[2], 9 + x) << x;
  }
}

// Middle row 2 of pattern 0 (GB) with probes around both interior edges on a zero plane.
struct EdgeCase {
  int width, tail;
};

TEST_F(DemosaicTest, InteriorStartsAfterTheTailAndStopsEightColumnsBeforeTheEnd) {
  for (EdgeCase e : {EdgeCase{640, 8}, EdgeCase{642, 2}, EdgeCase{644, 4}, EdgeCase{646, 6}}) {
    for (int kernel : {kKernel3x3, kKernel5x5}) {
      SCOPED_TRACE(testing::Message() << "width " << e.width << " kernel " << kernel);
      const int w = e.width, t = e.tail;
      Frame f(w, 6, 0);
      f.At(2, t - 1) = 200;  // blue site, last border column on the left
      f.At(1, t) = 100;      // red above the first interior column (a green site)
      f.At(2, w - 9) = 200;  // blue site, last interior column
      f.At(1, w - 8) = 100;  // red above the first column of the last chunk
      f.Run(kernel, kGB_RG);
      // Border: the blue site's red comes from the row below, never from a diagonal.
      EXPECT_PIXEL(f, 2, t - 1, 200, 0, 0);
      // Interior green site: blue from both sides, red from above and below.
      EXPECT_PIXEL(f, 2, t, 100, 0, 50);
      // Interior blue site: red from the diagonals (3x3: 100 >> 2; 5x5: 25 + (600 >> 2)).
      EXPECT_PIXEL(f, 2, w - 9, 200, kernel == kKernel3x3 ? 0 : 100,
                   kernel == kKernel3x3 ? 25 : 175);
      // Border green site: blue from the right, red from below.
      EXPECT_PIXEL(f, 2, w - 8, 0, 0, 0);
    }
  }
}

TEST_F(DemosaicTest, SmallFramesHaveNoInterior) {
  // A plane where any interior formula would differ from the border one somewhere.
  for (auto [w, h] : {std::pair{16, 12}, {40, 4}}) {
    for (int pattern = 0; pattern < 4; ++pattern) {
      Frame f(w, h), g(w, h);
      f.FillRandom(uint32_t(w + h));
      g.FillRandom(uint32_t(w + h));
      f.Run(kKernel3x3, pattern);
      g.Run(kKernel5x5, pattern);
      EXPECT_EQ(f.Dst(), g.Dst()) << w << "x" << h << " pattern " << pattern;
    }
  }
}

TEST_F(DemosaicTest, WritesEveryPixelAndNoFiller) {
  struct Size {
    int w, h;
  };
  for (Size size : {Size{10, 4}, Size{26, 5}, Size{30, 9}, Size{48, 8}}) {
    for (int kernel : {kKernel3x3, kKernel5x5}) {
      for (int pattern = 0; pattern < 4; ++pattern) {
        const int w = size.w, h = size.h;
        Frame f(w, h);
        f.FillRandom(uint32_t(w * h), 60);  // outputs stay below the canary
        f.Run(kernel, pattern);
        const int64_t stride = DestStride(w);
        for (int r = 0; r < h; ++r) {
          const uint8_t* row = f.Pixel(r, 0);
          for (int i = 0; i < stride; ++i) {
            ASSERT_EQ(row[i] != kCanary, i < 3 * w)
                << w << "x" << h << " kernel " << kernel << " pattern " << pattern << " row " << r
                << " byte " << i;
          }
        }
      }
    }
  }
}

TEST_F(DemosaicTest, RefusesWhatTheKernelsCannotTake) {
  struct Case {
    int w, h, pattern, kernel;
  };
  for (Case c : {Case{9, 4, 0, kKernel3x3}, Case{11, 4, 0, kKernel3x3}, Case{8, 4, 0, kKernel5x5},
                 Case{10, 3, 0, kKernel3x3}, Case{10, 4, -1, kKernel3x3},
                 Case{10, 4, 4, kKernel5x5}, Case{10, 4, 0, 0}, Case{10, 4, 0, 4},
                 Case{9, 4, 0, kKernelDirectional}, Case{10, 3, 1, kKernelDirectional}}) {
    Frame f(c.w, c.h, 50);
    EXPECT_FALSE(DemosaicFrame(GainFactors{}, f.Plane(), f.Out(), c.w, c.h, c.pattern, c.kernel))
        << c.w << "x" << c.h << " pattern " << c.pattern << " kernel " << c.kernel;
    for (uint8_t b : f.Dst()) ASSERT_EQ(b, kCanary);
  }
}

TEST_F(DemosaicTest, FactorAboveOneScales) {
  Frame f(32, 8, 100);
  f.Run(kKernel3x3, kGB_RG, {1536, 1024, 1024});
  EXPECT_PIXEL(f, 3, 12, 150, 100, 100);
}

}  // namespace
}  // namespace tarvik
