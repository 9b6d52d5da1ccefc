// Frames of the simulated camera, converted by the conversion core as the filter would: every
// kind and layout must come out as the scene, and the features must show in the picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "converter.h"
#include "sim_camera.h"

namespace {

using simcam::FormatRequest;
using simcam::ProfileId;
using simcam::SimCamera;
using simcam::SimResult;
using simcam::StreamFormat;

struct Colour {
  double r, g, b;
  double Luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
};

// A converted frame: bottom-up BGR rows, read here top-down.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> bgr;

  // Mean colour over the box of fractions [u0, u1) x [v0, v1) of the picture.
  Colour Mean(double u0, double v0, double u1, double v1) const {
    const int64_t stride = tarvik::DestStride(w);
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = int(v0 * h); y < int(v1 * h); ++y) {
      for (int x = int(u0 * w); x < int(u1 * w); ++x, ++n) {
        const uint8_t* p = &bgr[size_t((h - 1 - y) * stride + 3 * x)];
        b += p[0];
        g += p[1];
        r += p[2];
      }
    }
    return {r / n, g / n, b / n};
  }
  // The middle of colour bar k (of 8, over the top half).
  Colour Bar(int k) const { return Mean((k + 0.25) / 8, 0.1, (k + 0.75) / 8, 0.4); }
  // The grey card, right of where the moving square starts.
  Colour Card() const { return Mean(0.4, 0.55, 0.9, 0.7); }
};

// Renders frame `frame` and converts it with the core; mono kinds are demosaiced with the
// camera's pattern.
Picture Capture(SimCamera& cam, uint64_t frame = 0) {
  const StreamFormat f = cam.CurrentFormat();
  std::vector<uint8_t> raw(f.dwFrameBytes);
  StreamFormat rendered;
  const size_t n = cam.RenderFrame(raw.data(), raw.size(), frame, &rendered);
  EXPECT_EQ(n,
            size_t(tarvik::FrameBytes(f.nKind, f.nWidth, f.nHeight, tarvik::RowLayout::kPadded)));
  EXPECT_EQ(rendered, f);
  tarvik::ConverterState state;
  tarvik::Settings settings;
  settings.bConvert = f.nKind == tarvik::kY800 || f.nKind == tarvik::kY160;
  settings.nPattern = cam.Profile().nBayerPattern;
  settings.nDataBits = 10;
  state.ApplySettings(settings);
  state.SetInputKind(f.nKind);
  EXPECT_TRUE(state.SetFrameSize(f.nWidth, f.nHeight));
  Picture pic;
  pic.w = f.nWidth;
  pic.h = f.nHeight;
  pic.bgr.resize(size_t(tarvik::OutputFrameBytes(f.nWidth, f.nHeight)));
  EXPECT_EQ(state.ConvertFrame(raw.data(), n, pic.bgr.data(), pic.bgr.size()),
            size_t(3 * f.nWidth * f.nHeight));
  return pic;
}

void ExpectNear(const Colour& c, double r, double g, double b, double tolerance, const char* what) {
  EXPECT_NEAR(c.r, r, tolerance) << what;
  EXPECT_NEAR(c.g, g, tolerance) << what;
  EXPECT_NEAR(c.b, b, tolerance) << what;
}

struct KindCase {
  tarvik::InputKind kind;
  int w, h;
  bool format7;
  size_t frameBytes;
};

std::string KindCaseName(const testing::TestParamInfo<KindCase>& info) {
  const KindCase& k = info.param;
  return std::string(k.format7 ? "Format7" : "Fixed") + tarvik::KindName(k.kind) + "_" +
         std::to_string(k.w) + "x" + std::to_string(k.h);
}

class SimFrameKinds : public testing::TestWithParam<KindCase> {};

TEST_P(SimFrameKinds, ConvertThroughTheCoreAsTheScene) {
  const KindCase& k = GetParam();
  SimCamera cam(ProfileId::kIidc131);
  ASSERT_EQ(cam.SetFormat({k.kind, k.w, k.h, 0}, k.format7), SimResult::kOk);
  ASSERT_EQ(cam.CurrentFormat().dwFrameBytes, k.frameBytes);
  const Picture pic = Capture(cam);
  // The bars lie at the top of the picture, under a bluish light (red 0.8, blue 1.25).
  const double tolerance = k.w <= 160 ? 10 : 6;
  ExpectNear(pic.Bar(0), 153, 191, 239, tolerance, "white");
  ExpectNear(pic.Bar(3), 0, 191, 0, tolerance, "green");
  ExpectNear(pic.Bar(5), 153, 0, 0, tolerance, "red");
  ExpectNear(pic.Bar(6), 0, 0, 239, tolerance, "blue");
  ExpectNear(pic.Bar(7), 0, 0, 0, tolerance, "black");
  ExpectNear(pic.Card(), 102, 128, 160, tolerance, "grey card");
  // The ramp at the bottom grows to the right.
  EXPECT_LT(pic.Mean(0.05, 0.8, 0.15, 0.95).g + 100, pic.Mean(0.85, 0.8, 0.95, 0.95).g);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, SimFrameKinds,
                         testing::Values(KindCase{tarvik::kY444, 160, 120, false, 57600},
                                         KindCase{tarvik::kY422, 320, 240, false, 153600},
                                         KindCase{tarvik::kY411, 640, 480, false, 460800},
                                         KindCase{tarvik::kY422, 640, 480, false, 614400},
                                         KindCase{tarvik::kRGB24, 640, 480, false, 921600},
                                         KindCase{tarvik::kY800, 640, 480, false, 307200},
                                         KindCase{tarvik::kY160, 640, 480, false, 614400},
                                         KindCase{tarvik::kY800, 320, 240, false, 76800},
                                         // Format_7 regions as large as the sensor
                                         KindCase{tarvik::kY800, 1600, 1200, true, 1920000},
                                         KindCase{tarvik::kY160, 1600, 1200, true, 3840000},
                                         KindCase{tarvik::kY422, 800, 600, true, 960000}),
                         KindCaseName);

TEST(SimFrames, WhiteBalanceTintsThePictureAndOnePushMakesGreyGrey) {
  for (tarvik::InputKind kind : {tarvik::kY800, tarvik::kY422}) {
    SimCamera cam(ProfileId::kIidc131);
    ASSERT_EQ(cam.SetFormat({kind, 640, 480, 0}, false), SimResult::kOk);
    const Colour before = Capture(cam).Card();
    EXPECT_GT(before.b, before.r + 40);  // bluish at the factory white balance
    // Red 1023, blue 200: a warm tint.
    ASSERT_EQ(cam.SetFeature(3, 200 << 16 | 1023, 0), SimResult::kOk);
    const Colour warm = Capture(cam).Card();
    EXPECT_GT(warm.r, before.r + 80);
    EXPECT_LT(warm.b, before.b - 80);
    EXPECT_NEAR(warm.g, before.g, 3);
    // One push settles on grey within a few frames.
    ASSERT_EQ(cam.SetFeature(3, 0, 0x04000000), SimResult::kOk);
    for (int i = 0; i < simcam::kOnePushFrames; ++i) ASSERT_TRUE(cam.AcquireFrame());
    ExpectNear(Capture(cam).Card(), 128, 128, 128, 3, "balanced card");
  }
}

TEST(SimFrames, ExposureAndToneFeaturesChangeThePicture) {
  struct Case {
    int feature, value;
    int direction;  // +1 brighter, -1 darker
  } cases[] = {
      {0, 200, +1},  {0, 60, -1},   // brightness
      {7, 1000, +1}, {7, 150, -1},  // shutter
      {8, 340, +1},                 // gain
      {6, 200, +1},  {6, 50, -1},   // gamma
  };
  SimCamera reference(ProfileId::kIidc131);
  const double neutral = Capture(reference).Card().Luma();
  for (const Case& c : cases) {
    SimCamera cam(ProfileId::kIidc131);
    ASSERT_EQ(cam.SetFeature(c.feature, c.value, 0), SimResult::kOk);
    const double luma = Capture(cam).Card().Luma();
    EXPECT_GT((luma - neutral) * c.direction, 15) << c.feature << " = " << c.value;
  }
}

TEST(SimFrames, HueAndSaturationChangeTheColours) {
  SimCamera grey(ProfileId::kIidc131);
  ASSERT_EQ(grey.SetFormat({tarvik::kY422, 640, 480, 0}, false), SimResult::kOk);
  ASSERT_EQ(grey.SetFeature(5, 0, 0), SimResult::kOk);  // no saturation
  const Colour red = Capture(grey).Bar(5);
  EXPECT_NEAR(red.r, red.g, 3);
  EXPECT_NEAR(red.b, red.g, 3);

  SimCamera turned(ProfileId::kIidc131);
  ASSERT_EQ(turned.SetFormat({tarvik::kY444, 160, 120, 0}, false), SimResult::kOk);
  ASSERT_EQ(turned.SetFeature(4, 128 + 85, 0), SimResult::kOk);  // a third of a turn
  const Colour wasRed = Capture(turned).Bar(5);
  EXPECT_LT(wasRed.r, wasRed.g);
  EXPECT_LT(wasRed.r, wasRed.b);
}

TEST(SimFrames, TheSceneMovesFromFrameToFrame) {
  SimCamera cam(ProfileId::kIidc131);
  const Colour square0 = Capture(cam, 0).Mean(0.02, 0.58, 0.1, 0.67);
  const Colour square64 = Capture(cam, 64).Mean(0.52, 0.58, 0.6, 0.67);
  const Colour empty64 = Capture(cam, 64).Mean(0.02, 0.58, 0.1, 0.67);
  EXPECT_GT(square0.g, 200);
  EXPECT_GT(square64.g, 200);
  EXPECT_NEAR(empty64.g, 128, 6);
  // The same frame number renders the same bytes.
  std::vector<uint8_t> a(cam.CurrentFormat().dwFrameBytes), b(a.size());
  ASSERT_EQ(cam.RenderFrame(a.data(), a.size(), 17), a.size());
  ASSERT_EQ(cam.RenderFrame(b.data(), b.size(), 17), b.size());
  EXPECT_EQ(a, b);
}

// Format_7 regions away from the moving square, in corners of the sensor, see the frame
// counters: no two frames in a row are the same, over a whole turn of the counters.
TEST(SimFrames, EveryRegionChangesFromFrameToFrame) {
  struct Region {
    int32_t w, h, left, top;
  } regions[] = {{1000, 500, 0, 0},
                 {400, 300, 0, 0},
                 {648, 480, 0, 0},
                 {200, 150, 1400, 1050},
                 {200, 150, 808, 0}};
  for (const Region& r : regions) {
    SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << " at " << r.left << "," << r.top);
    SimCamera cam(ProfileId::kIidc131);
    ASSERT_EQ(cam.SetFormat({tarvik::kY800, r.w, r.h, 0}, true), SimResult::kOk);
    ASSERT_EQ(cam.SelectFormat7Mode(0, 0), SimResult::kOk);
    iidc::Format7Record record{};
    record.dwImageSize = uint32_t(r.w) << 16 | uint32_t(r.h);
    record.dwLeft = uint32_t(r.left);
    record.dwTop = uint32_t(r.top);
    ASSERT_EQ(cam.WriteFormat7(record), SimResult::kOk);
    ASSERT_EQ(cam.CommitFormat7(record), SimResult::kOk);
    ASSERT_EQ(cam.CurrentFormat().nLeft, r.left);
    ASSERT_EQ(cam.CurrentFormat().nTop, r.top);
    std::vector<uint8_t> last(cam.CurrentFormat().dwFrameBytes), now(last.size());
    ASSERT_EQ(cam.RenderFrame(last.data(), last.size(), 0), last.size());
    for (uint64_t frame = 1; frame <= 256; ++frame) {
      ASSERT_EQ(cam.RenderFrame(now.data(), now.size(), frame), now.size());
      ASSERT_NE(now, last) << "frame " << frame << " is frame " << frame - 1;
      std::swap(now, last);
    }
  }
}

TEST(SimFrames, RegionAndViewShowTheirPartOfTheScene) {
  // The upper right quarter of the 1600x1200 sensor holds bars 4 to 7.
  SimCamera cam(ProfileId::kIidc131);
  ASSERT_EQ(cam.SetFormat({tarvik::kY800, 800, 600, 0}, true), SimResult::kOk);
  ASSERT_EQ(cam.SelectFormat7Mode(0, 0), SimResult::kOk);
  iidc::Format7Record r{};
  r.dwImageSize = 800u << 16 | 600;
  r.dwLeft = 800;
  ASSERT_EQ(cam.WriteFormat7(r), SimResult::kOk);
  ASSERT_EQ(cam.CommitFormat7(r), SimResult::kOk);
  ASSERT_EQ(cam.CurrentFormat().nLeft, 800);
  Picture pic = Capture(cam);
  ExpectNear(pic.Mean(0.05, 0.2, 0.2, 0.8), 153, 0, 239, 6, "magenta");
  ExpectNear(pic.Mean(0.8, 0.2, 0.95, 0.8), 0, 0, 0, 6, "black");

  // Panning by a quarter of the scene brings bar 2 (cyan) to the left edge.
  SimCamera panned(ProfileId::kIidc131);
  ASSERT_EQ(panned.SetFeature(12, 128 + 64, 0), SimResult::kOk);
  ExpectNear(Capture(panned).Bar(0), 0, 191, 239, 6, "cyan");
  // Zooming in twice shows the middle half: bars 2 to 5, each a quarter of the picture wide.
  SimCamera zoomed(ProfileId::kIidc131);
  ASSERT_EQ(zoomed.SetFeature(11, 64, 0), SimResult::kOk);
  const Picture z = Capture(zoomed);
  ExpectNear(z.Mean(0.02, 0.3, 0.23, 0.45), 0, 191, 239, 6, "cyan");
  ExpectNear(z.Mean(0.77, 0.3, 0.98, 0.45), 153, 0, 0, 6, "red");
}

TEST(SimFrames, ASmallBufferGetsNothing) {
  SimCamera cam(ProfileId::kIidc131);
  std::vector<uint8_t> raw(cam.CurrentFormat().dwFrameBytes - 1, 0xA5);
  EXPECT_EQ(cam.RenderFrame(raw.data(), raw.size(), 0), 0u);
  for (uint8_t v : raw) ASSERT_EQ(v, 0xA5);
  EXPECT_EQ(cam.RenderFrame(nullptr, 0, 0), 0u);
}

}  // namespace
