// The directional kernel: flat fields and grey edges come back exactly, bands of a frame are
// independent, and mosaics of a coloured scene come back in its colours for every pattern.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "cpu.h"
#include "demosaic.h"
#include "mosaic_scene.h"
#include "white_balance.h"

namespace tarvik {
namespace {

using tarvik_test::Bgr;
using tarvik_test::SiteColour;

std::vector<uint8_t> Mosaic(int w, int h, int pattern, const std::function<Bgr(int, int)>& at) {
  return tarvik_test::Mosaic<uint8_t>(w, h, pattern, at);
}

// Output frame, top-down rows of 3 * w bytes.
std::vector<uint8_t> Demosaic(const std::vector<uint8_t>& plane, int w, int h, int pattern,
                              GainFactors gains = {}) {
  std::vector<uint8_t> out(size_t(3) * w * h, 0xA5);
  EXPECT_TRUE(DemosaicFrame(gains, PlaneRows{plane.data(), w}, PixelRows{out.data(), 3 * w}, w, h,
                            pattern, kKernelDirectional));
  return out;
}

class DirectionalTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCpuFeatureMask(0); }
  void TearDown() override { SetCpuFeatureMask(AllCpuFeatures()); }
};

TEST_F(DirectionalTest, FlatFieldOfAnyColourComesBackExactly) {
  // Saturated primaries and secondaries (where a dot grid shows first), greys, and random
  // colours; sizes from the smallest to several strips tall, with odd heights.
  std::vector<Bgr> colours = {{0, 0, 255},     {0, 255, 0},   {255, 0, 0}, {0, 255, 255},
                              {255, 0, 255},   {255, 255, 0}, {0, 0, 0},   {255, 255, 255},
                              {128, 128, 128}, {1, 254, 1}};
  std::mt19937 rng(7);
  for (int i = 0; i < 20; ++i)
    colours.push_back({int(rng() % 256), int(rng() % 256), int(rng() % 256)});
  struct Size {
    int w, h;
  };
  for (Size s : {Size{10, 4}, Size{12, 5}, Size{34, 9}, Size{66, 71}}) {
    for (int pattern = 0; pattern < 4; ++pattern) {
      for (const Bgr& c : colours) {
        const std::vector<uint8_t> out =
            Demosaic(Mosaic(s.w, s.h, pattern, [&](int, int) { return c; }), s.w, s.h, pattern);
        for (size_t p = 0; p < out.size(); p += 3) {
          ASSERT_EQ(out[p] << 16 | out[p + 1] << 8 | out[p + 2], c.b << 16 | c.g << 8 | c.r)
              << s.w << "x" << s.h << " pattern " << pattern << " pixel " << p / 3 << " colour "
              << c.b << "," << c.g << "," << c.r;
        }
      }
    }
  }
}

TEST_F(DirectionalTest, FlatFieldTakesEachGain) {
  const std::vector<uint8_t> plane = Mosaic(20, 8, kRG_GB, [](int, int) {
    return Bgr{200, 100, 40};
  });
  const std::vector<uint8_t> out = Demosaic(plane, 20, 8, kRG_GB, GainFactors{512, 1536, 2048});
  for (size_t p = 0; p < out.size(); p += 3) {
    ASSERT_EQ(out[p], ApplyGain(200, 512)) << p;
    ASSERT_EQ(out[p + 1], ApplyGain(100, 1536)) << p;
    ASSERT_EQ(out[p + 2], ApplyGain(40, 2048)) << p;
  }
}

// A grey step between columns (or rows) 15 and 16: every difference along the edge is zero and
// across it large, so each pixel is interpolated along the edge only and comes back as the
// grey of its side. Interpolating across it (or averaging both ways) gives values in between
// in the columns next to the edge: 40 + (2 (40 + 200) - 2 * 40 - 40 - 200) / 4 = 80 at a
// chroma site of column 15.
TEST_F(DirectionalTest, GreyStepComesBackWithoutBleedingAcrossIt) {
  for (bool vertical : {true, false}) {
    for (int pattern = 0; pattern < 4; ++pattern) {
      const int w = 32, h = 32;
      auto grey = [&](int r, int x) {
        const int v = (vertical ? x : r) < 16 ? 40 : 200;
        return Bgr{v, v, v};
      };
      const std::vector<uint8_t> out = Demosaic(Mosaic(w, h, pattern, grey), w, h, pattern);
      for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
          const uint8_t* px = &out[(size_t(r) * w + x) * 3];
          const int v = grey(r, x).g;
          ASSERT_TRUE(px[0] == v && px[1] == v && px[2] == v)
              << (vertical ? "vertical" : "horizontal") << " pattern " << pattern << " (" << r
              << ", " << x << ") is " << int(px[0]) << "," << int(px[1]) << "," << int(px[2]);
        }
    }
  }
}

TEST_F(DirectionalTest, BandsOfAFrameEqualTheWholeFrame) {
  const int w = 50, h = 77;
  std::mt19937 rng(3);
  std::vector<uint8_t> plane(size_t(w) * h);
  for (uint8_t& v : plane) v = uint8_t(rng());
  for (int pattern = 0; pattern < 4; ++pattern) {
    const std::vector<uint8_t> whole = Demosaic(plane, w, h, pattern);
    std::vector<uint8_t> banded(whole.size(), 0xA5);
    for (auto [begin, end] : {std::pair{0, 1}, {1, 9}, {9, 42}, {42, 76}, {76, 77}})
      ASSERT_TRUE(DemosaicRows(GainFactors{}, PlaneRows{plane.data(), w},
                               PixelRows{banded.data(), 3 * w}, w, h, pattern, kKernelDirectional,
                               begin, end));
    EXPECT_EQ(banded, whole) << "pattern " << pattern;
  }
}

// The kernel treats left and right, and up and down, alike: the mirror image of a plane comes
// out as the mirror image of its output. Wider than one tile of columns, so tile seams (and
// the mirrored edges) sit at other places of the content in the two runs.
TEST_F(DirectionalTest, MirroredPlaneGivesTheMirroredOutput) {
  const int w = 4100, h = 22;  // even: a mirror swaps the column (row) phase of the pattern
  std::mt19937 rng(11);
  std::vector<uint8_t> plane(size_t(w) * h);
  for (uint8_t& v : plane) v = uint8_t(rng());
  for (bool acrossRows : {false, true}) {
    std::vector<uint8_t> mirrored(plane.size());
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < w; ++x)
        mirrored[size_t(r) * w + x] =
            acrossRows ? plane[size_t(h - 1 - r) * w + x] : plane[size_t(r) * w + w - 1 - x];
    for (int pattern = 0; pattern < 4; ++pattern) {
      // GB/RG <-> BG/GR and RG/GB <-> GR/BG left to right; GB/RG <-> RG/GB and BG/GR <-> GR/BG
      // top to bottom.
      const int other = acrossRows ? pattern ^ 2 : pattern ^ 1;
      const std::vector<uint8_t> a = Demosaic(plane, w, h, pattern);
      const std::vector<uint8_t> b = Demosaic(mirrored, w, h, other);
      for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
          const uint8_t* p = &a[(size_t(r) * w + x) * 3];
          const uint8_t* q = acrossRows ? &b[(size_t(h - 1 - r) * w + x) * 3]
                                        : &b[(size_t(r) * w + w - 1 - x) * 3];
          ASSERT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2])
              << (acrossRows ? "rows" : "columns") << " pattern " << pattern << " (" << r << ", "
              << x << ")";
        }
    }
  }
}

// Mean absolute error per channel of a demosaiced scene against the scene.
double MeanError(const std::vector<uint8_t>& out, int w, int h,
                 const std::function<Bgr(int, int)>& at) {
  double sum = 0;
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) {
      const Bgr c = at(r, x);
      const uint8_t* px = &out[(size_t(r) * w + x) * 3];
      sum += std::abs(px[0] - c.b) + std::abs(px[1] - c.g) + std::abs(px[2] - c.r);
    }
  return sum / (3.0 * w * h);
}

TEST_F(DirectionalTest, SceneComesBackInItsColoursForEveryPatternAndBeatsTheOtherKernels) {
  // Smooth colour ramps with a few blocks of saturated colour: a pattern read with the wrong
  // phase swaps or mixes channels and the error jumps.
  const int w = 96, h = 64;
  auto scene = [](int r, int x) {
    if (x >= 20 && x < 44 && r >= 12 && r < 36) return Bgr{0, 0, 230};
    if (x >= 56 && x < 80 && r >= 24 && r < 52) return Bgr{210, 40, 0};
    return Bgr{40 + r * 2, 60 + x, 200 - x - r};
  };
  for (int pattern = 0; pattern < 4; ++pattern) {
    const std::vector<uint8_t> plane = Mosaic(w, h, pattern, scene);
    const double directional = MeanError(Demosaic(plane, w, h, pattern), w, h, scene);
    for (int kernel : {kKernel3x3, kKernel5x5}) {
      std::vector<uint8_t> other(size_t(3) * w * h);
      ASSERT_TRUE(DemosaicFrame(GainFactors{}, PlaneRows{plane.data(), w},
                                PixelRows{other.data(), 3 * w}, w, h, pattern, kernel));
      EXPECT_LT(directional, MeanError(other, w, h, scene)) << "pattern " << pattern;
    }
    for (int wrong = 0; wrong < 4; ++wrong) {
      if (wrong == pattern) continue;
      EXPECT_GT(MeanError(Demosaic(plane, w, h, wrong), w, h, scene), 4 * directional)
          << "pattern " << pattern << " read as " << wrong;
    }
  }
}

}  // namespace
}  // namespace tarvik
