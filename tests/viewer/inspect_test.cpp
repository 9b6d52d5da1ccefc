// The viewer's tools: histogram counts, the zoomed view and the pixel under the cursor, and
// the camera's samples there.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "frame_layout.h"
#include "inspect.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A bottom-up BGR frame whose pixel (x, y) (top-down) is (r, g, b) = (x, y, x + y) mod 256.
Bytes Shown(int32_t w, int32_t h) {
  const int64_t stride = tarvik::DestStride(w);
  Bytes f(size_t(stride * h), 0xEE);  // row padding that must not be counted
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &f[size_t(stride * (h - 1 - y) + 3 * x)];
      p[0] = uint8_t(x + y);
      p[1] = uint8_t(y);
      p[2] = uint8_t(x);
    }
  return f;
}

TEST(ViewerHistogram, CountsEachChannelOfTheShownFrame) {
  const int32_t w = 5, h = 3;  // rows padded to 16 bytes
  const Bytes f = Shown(w, h);
  viewer::Histogram hist;
  ASSERT_TRUE(viewer::CountShown(f.data(), f.size(), w, h, 1, &hist));
  EXPECT_EQ(hist.pixels, 15u);
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(hist.red[size_t(v)], v < w ? 3u : 0u) << v;  // each x on 3 rows
    EXPECT_EQ(hist.green[size_t(v)], v < h ? 5u : 0u) << v;
  }
  EXPECT_EQ(hist.blue[2], 3u);  // x + y = 2: (2,0) (1,1) (0,2)
  EXPECT_EQ(hist.blue[0xEE], 0u) << "the rows' padding was counted";
  EXPECT_EQ(std::accumulate(hist.blue.begin(), hist.blue.end(), 0u), 15u);
  // Every second pixel of every second row: x 0 2 4 on rows 0 and 2.
  ASSERT_TRUE(viewer::CountShown(f.data(), f.size(), w, h, 2, &hist));
  EXPECT_EQ(hist.pixels, 6u);
  EXPECT_EQ(hist.red[1], 0u);
  EXPECT_EQ(hist.red[4], 2u);
  EXPECT_EQ(hist.green[1], 0u);
  EXPECT_EQ(hist.green[2], 3u);
  // A top-down frame (negative height) counts its rows from the first.
  ASSERT_TRUE(viewer::CountShown(f.data(), f.size(), w, -h, 1, &hist));
  EXPECT_EQ(hist.green[0], 5u);
  EXPECT_FALSE(viewer::CountShown(f.data(), f.size() - 1, w, h, 1, &hist));
  EXPECT_FALSE(viewer::CountShown(f.data(), f.size(), w, h, 0, &hist));
}

TEST(ViewerHistogram, CountsTheCamerasSamplesOfMonoKinds) {
  const int32_t w = 4, h = 2;
  const Bytes y800 = {0, 1, 1, 255, 7, 7, 7, 7};
  viewer::Histogram hist;
  ASSERT_TRUE(viewer::CountRaw(tarvik::kY800, y800.data(), y800.size(), w, h, 8, 1, &hist));
  ASSERT_EQ(hist.raw.size(), 256u);
  EXPECT_EQ(hist.raw[0], 1u);
  EXPECT_EQ(hist.raw[1], 2u);
  EXPECT_EQ(hist.raw[7], 4u);
  EXPECT_EQ(hist.raw[255], 1u);
  // Y160: most significant byte first, 10 bits: 1024 bins, a larger value in the top one.
  const Bytes y160 = {0x03, 0xFF, 0x00, 0x02, 0x01, 0x00, 0xFF, 0xFF};
  ASSERT_TRUE(viewer::CountRaw(tarvik::kY160, y160.data(), y160.size(), 4, 1, 10, 1, &hist));
  ASSERT_EQ(hist.raw.size(), 1024u);
  EXPECT_EQ(hist.raw[1023], 2u);
  EXPECT_EQ(hist.raw[2], 1u);
  EXPECT_EQ(hist.raw[256], 1u);
  // Colour kinds have none; a short frame is refused.
  ASSERT_TRUE(viewer::CountRaw(tarvik::kY422, y800.data(), y800.size(), 2, 1, 8, 1, &hist));
  EXPECT_TRUE(hist.raw.empty());
  EXPECT_FALSE(viewer::CountRaw(tarvik::kY800, y800.data(), 7, w, h, 8, 1, &hist));
}

TEST(ViewerZoom, ViewsShowWholePixelsInsideTheFrame) {
  // Fit: the whole frame, as large as fits.
  viewer::View v = viewer::ViewOf(viewer::Zoom::kFit, 800, 300, 640, 480, 0, 0);
  EXPECT_EQ(v.source.width, 640);
  EXPECT_EQ(v.dest.height, 300);
  EXPECT_EQ(v.dest.width, 400);
  // 4:1 in a 640x480 area: 160x120 frame pixels, centred where asked.
  v = viewer::ViewOf(viewer::Zoom::k4, 640, 480, 640, 480, 320, 240);
  EXPECT_EQ(v.source.x, 240);
  EXPECT_EQ(v.source.y, 180);
  EXPECT_EQ(v.source.width, 160);
  EXPECT_EQ(v.source.height, 120);
  EXPECT_EQ(v.dest.width, 640);
  // Panned past the edge: the view stays inside the frame.
  v = viewer::ViewOf(viewer::Zoom::k8, 640, 480, 640, 480, 630, 5);
  EXPECT_EQ(v.source.x, 640 - 80);
  EXPECT_EQ(v.source.y, 0);
  // 1:1 with an area larger than the frame: the frame, centred.
  v = viewer::ViewOf(viewer::Zoom::k1, 800, 600, 640, 480, 0, 0);
  EXPECT_EQ(v.source.width, 640);
  EXPECT_EQ(v.dest.x, 80);
  EXPECT_EQ(v.dest.y, 60);
}

TEST(ViewerZoom, ThePixelUnderTheCursor) {
  const viewer::View v = viewer::ViewOf(viewer::Zoom::k4, 640, 480, 640, 480, 320, 240);
  // Each frame pixel covers 4x4 area pixels from (0, 0) on: (240, 180) at area 0..3.
  for (int dx : {0, 3}) {
    const auto p = viewer::PixelUnder(v, dx, 3);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->x, 240);
    EXPECT_EQ(p->y, 180);
  }
  auto p = viewer::PixelUnder(v, 4, 639 - 480);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->x, 241);
  EXPECT_EQ(p->y, 180 + 159 / 4);
  p = viewer::PixelUnder(v, 639, 479);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->x, 399);
  EXPECT_EQ(p->y, 299);
  // Beside the picture (the bars of a fitted view): none.
  const viewer::View fit = viewer::ViewOf(viewer::Zoom::kFit, 800, 300, 640, 480, 0, 0);
  EXPECT_FALSE(viewer::PixelUnder(fit, 100, 10));
  p = viewer::PixelUnder(fit, 200, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->x, 0);
  p = viewer::PixelUnder(fit, 599, 299);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->x, 639);
  EXPECT_EQ(p->y, 479);
  EXPECT_FALSE(viewer::PixelUnder(fit, 600, 100));
}

TEST(ViewerZoom, TheCamerasSamplesOfAPixelAsEachKindPacksThem) {
  const Bytes y800 = {10, 20, 30, 40, 50, 60, 70, 80};  // 4x2
  EXPECT_EQ(viewer::RawSamples(tarvik::kY800, y800.data(), y800.size(), 4, 2, 2, 1), "raw 70");
  const Bytes y160 = {0x01, 0x02, 0x03, 0x04};  // 2x1
  EXPECT_EQ(viewer::RawSamples(tarvik::kY160, y160.data(), y160.size(), 2, 1, 1, 0),
            "raw " + std::to_string(0x0304));
  const Bytes y422 = {128, 16, 130, 17, 100, 18, 110, 19};  // U Y0 V Y1, 4x1
  EXPECT_EQ(viewer::RawSamples(tarvik::kY422, y422.data(), y422.size(), 4, 1, 1, 0),
            "Y 17 U 128 V 130");
  EXPECT_EQ(viewer::RawSamples(tarvik::kY422, y422.data(), y422.size(), 4, 1, 2, 0),
            "Y 18 U 100 V 110");
  const Bytes y411 = {128, 1, 2, 130, 3, 4};  // U Y0 Y1 V Y2 Y3, 4x1
  EXPECT_EQ(viewer::RawSamples(tarvik::kY411, y411.data(), y411.size(), 4, 1, 3, 0),
            "Y 4 U 128 V 130");
  const Bytes y444 = {120, 50, 140, 121, 51, 141, 0, 0, 0, 0, 0, 0};  // U Y V, 4x1
  EXPECT_EQ(viewer::RawSamples(tarvik::kY444, y444.data(), y444.size(), 4, 1, 1, 0),
            "Y 51 U 121 V 141");
  // RGB24 is bottom-up: the top row is the last stored.
  Bytes rgb(size_t(tarvik::SourceRowStride(tarvik::kRGB24, 4) * 2), 0);
  rgb[size_t(tarvik::SourceRowStride(tarvik::kRGB24, 4)) + 3] = 9;  // (1, 0): B
  EXPECT_EQ(viewer::RawSamples(tarvik::kRGB24, rgb.data(), rgb.size(), 4, 2, 1, 0),
            "raw B 9 G 0 R 0");
  EXPECT_EQ(viewer::RawSamples(tarvik::kY800, y800.data(), y800.size(), 4, 2, 4, 0), "");
  EXPECT_EQ(viewer::RawSamples(tarvik::kY800, y800.data(), 7, 4, 2, 0, 0), "");

  const Bytes shown = Shown(5, 3);
  uint8_t c[3];
  ASSERT_TRUE(viewer::ShownColour(shown.data(), shown.size(), 5, 3, 4, 2, c));
  EXPECT_EQ(c[0], 4);
  EXPECT_EQ(c[1], 2);
  EXPECT_EQ(c[2], 6);
  EXPECT_FALSE(viewer::ShownColour(shown.data(), shown.size(), 5, 3, 5, 0, c));
  EXPECT_EQ(viewer::PixelText({4, 2}, "raw 70", c), "x 4 y 2  raw 70  R 4 G 2 B 6");
}

}  // namespace
