// The scene renders each band of rows once and copies it: every row of a frame must be what
// rendering that row alone gives. Two-row windows of the same sensor area (a Format_7 region
// two rows high) start with nothing to copy, and keep the mosaic's row parity.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "converter.h"
#include "scene.h"

namespace {

using simcam::RenderScene;
using simcam::SceneParams;

struct SceneCase {
  const char* name;
  tarvik::InputKind kind;
  int32_t zoom, tilt;  // move the bands' edges onto other rows
  uint64_t frame;
};

void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

class SceneRows : public testing::TestWithParam<SceneCase> {};

TEST_P(SceneRows, EveryRowIsThatRowRenderedAlone) {
  const SceneCase& c = GetParam();
  SceneParams p;
  p.nKind = c.kind;
  p.nWidth = 160;
  p.nHeight = 120;
  p.nSensorWidth = 160;
  p.nSensorHeight = 120;
  p.nBayerPattern = 1;
  p.nZoom = c.zoom;
  p.nTilt = c.tilt;
  p.nHue = 150;  // a colour turn on every pixel
  const size_t bytes =
      size_t(tarvik::FrameBytes(c.kind, p.nWidth, p.nHeight, tarvik::RowLayout::kPadded));
  std::vector<uint8_t> frame(bytes, 0xA5);
  ASSERT_EQ(RenderScene(p, c.frame, frame.data(), frame.size()), bytes);

  const size_t stride = size_t(tarvik::SourceRowStride(c.kind, p.nWidth));
  const bool bottomUp = c.kind == tarvik::kRGB24;
  auto rowOf = [&](const std::vector<uint8_t>& f, int y, int h) {
    return f.data() + size_t(bottomUp ? h - 1 - y : y) * stride;
  };
  for (int top = 0; top < p.nHeight; top += 2) {
    SceneParams window = p;
    window.nHeight = 2;
    window.nTop = top;
    std::vector<uint8_t> alone(2 * stride, 0xA5);
    ASSERT_EQ(RenderScene(window, c.frame, alone.data(), alone.size()), alone.size());
    for (int y = 0; y < 2; ++y)
      ASSERT_EQ(std::memcmp(rowOf(frame, top + y, p.nHeight), rowOf(alone, y, 2), stride), 0)
          << "row " << top + y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    KindsAndViews, SceneRows,
    testing::Values(SceneCase{"Y411", tarvik::kY411, 0, 128, 5},
                    SceneCase{"Y422", tarvik::kY422, 0, 128, 64},
                    SceneCase{"Y444_zoomed", tarvik::kY444, 90, 128, 3},
                    SceneCase{"Y800_tilted", tarvik::kY800, 0, 61, 100},
                    SceneCase{"Y160_zoomed_tilted", tarvik::kY160, 200, 230, 7},
                    SceneCase{"RGB24_tilted", tarvik::kRGB24, 30, 10, 127}),
    [](const testing::TestParamInfo<SceneCase>& info) { return std::string(info.param.name); });

}  // namespace
