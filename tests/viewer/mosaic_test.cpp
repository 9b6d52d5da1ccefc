// The camera's own mosaic: COLOR_FILTER_ID read from the simulated camera's registers, checked
// against the pixels it sends, and the conversion a camera opens with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame_layout.h"
#include "iidc_registers.h"
#include "mosaic.h"
#include "sim_camera.h"

namespace {

using simcam::ProfileId;
using simcam::SimCamera;
using simcam::SimResult;

std::optional<int32_t> MosaicOf(SimCamera& cam) {
  return viewer::CameraMosaic([&](uint32_t address, uint32_t* value) {
    return cam.ReadRegister(address, value) == SimResult::kOk;
  });
}

TEST(ViewerMosaic, ColorFilterNumbersNameTheirPatterns) {
  const struct {
    uint32_t word;
    std::optional<int32_t> pattern;
  } cases[] = {{0u << 24, tarvik::kRG_GB},
               {1u << 24, tarvik::kGB_RG},
               {2u << 24, tarvik::kGR_BG},
               {3u << 24, tarvik::kBG_GR},
               {(2u << 24) | 0xFFFFFF, tarvik::kGR_BG},  // the low bits are reserved
               {4u << 24, std::nullopt},
               {0xFFu << 24, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(viewer::PatternOfColorFilter(c.word), c.pattern) << c.word;
}

// Each profile: a 1.31 camera tells the mosaic its frames have, a 1.30 camera tells none.
TEST(ViewerMosaic, TheSimulatedCameraTellsTheMosaicItSends) {
  for (ProfileId id :
       {ProfileId::kIidc131, ProfileId::kIidc130, ProfileId::kNoTrigger, ProfileId::kManyModes}) {
    SimCamera cam(id);
    SCOPED_TRACE(cam.Profile().name);
    const std::optional<int32_t> mosaic = MosaicOf(cam);
    if (!cam.Profile().b131) {
      EXPECT_FALSE(mosaic) << "a 1.30 camera has no COLOR_FILTER_ID";
      continue;
    }
    ASSERT_TRUE(mosaic);
    // Its Y800 frames: in the red bar only the red sites are bright, in the blue bar only the
    // blue ones, at the places the register's layout gives them.
    ASSERT_EQ(cam.SetFormat({tarvik::kY800, 640, 480, 0}, false), SimResult::kOk);
    std::vector<uint8_t> raw(640 * 480);
    ASSERT_EQ(cam.RenderFrame(raw.data(), raw.size(), 0), raw.size());
    uint32_t offset = 0, word = 0;
    ASSERT_EQ(cam.ReadRegister(iidc::Format7BlockOffsetRegister(0), &offset), SimResult::kOk);
    ASSERT_EQ(cam.ReadRegister(iidc::Format7BlockAddress(offset) + iidc::kF7ColorFilterId, &word),
              SimResult::kOk);
    ASSERT_LT(iidc::ColorFilterOf(word), iidc::kColorFilterCount);
    const std::string layout = iidc::kColorFilterLayouts[iidc::ColorFilterOf(word)];
    int wrong = 0;
    for (const auto& [bar, colour] : {std::pair<int, char>{5, 'R'}, {6, 'B'}}) {
      for (int y = 60; y < 180; ++y) {
        for (int x = (bar * 8 + 2) * 10; x < (bar * 8 + 6) * 10; ++x) {
          const bool bright = raw[size_t(y * 640 + x)] > 100;
          wrong += bright != (layout[size_t((y & 1) * 2 + (x & 1))] == colour);
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "the frames' mosaic is not " << layout;
    // The pattern the viewer takes is the codec's name of that layout.
    EXPECT_EQ(std::string(tarvik::BayerPatternName(*mosaic)),
              layout.substr(0, 2) + "/" + layout.substr(2, 2));
  }
}

TEST(ViewerMosaic, CamerasOpenWithTheirMosaicElseTheSessionsChoice) {
  viewer::Session first;  // nothing remembered: off, 3x3
  viewer::Options none;
  viewer::BayerChoice b = viewer::StartingBayer(tarvik::kRG_GB, first, none);
  EXPECT_TRUE(b.on);
  EXPECT_EQ(b.pattern, tarvik::kRG_GB);
  EXPECT_EQ(b.kernel, tarvik::kKernel5x5);
  // A camera that does not tell: the session's, and off without one.
  EXPECT_FALSE(viewer::StartingBayer(std::nullopt, first, none).on);
  viewer::Session remembered;
  remembered.bayer = {true, tarvik::kGR_BG, tarvik::kKernel3x3, {120, 100, 90}};
  remembered.kernelRemembered = true;
  b = viewer::StartingBayer(std::nullopt, remembered, none);
  EXPECT_TRUE(b.on);
  EXPECT_EQ(b.pattern, tarvik::kGR_BG);
  // The camera's mosaic over the remembered pattern, the remembered kernel and gains kept.
  b = viewer::StartingBayer(tarvik::kBG_GR, remembered, none);
  EXPECT_EQ(b.pattern, tarvik::kBG_GR);
  EXPECT_EQ(b.kernel, tarvik::kKernel3x3);
  EXPECT_EQ(b.gains[0], 120);
  // The command line's --bayer over everything.
  viewer::Options off;
  off.pattern = -1;
  viewer::Session asked = viewer::WithOptions(remembered, off);
  EXPECT_FALSE(viewer::StartingBayer(tarvik::kBG_GR, asked, off).on);
  viewer::Options kernel;
  kernel.kernel = tarvik::kKernel3x3;
  asked = viewer::WithOptions(first, kernel);
  EXPECT_EQ(viewer::StartingBayer(tarvik::kRG_GB, asked, kernel).kernel, tarvik::kKernel3x3);
}

}  // namespace
