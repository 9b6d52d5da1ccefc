// The camera model under threads, as the capture filter uses it: the pages set features and
// registers on their thread while the streaming thread acquires and renders frames and a
// capture program changes the format. Run under ThreadSanitizer (the linux-tsan preset), a
// lock missing from any of these paths is a reported race; natively, a torn white balance (red
// and blue are always written equal here) or a frame of another format than it says fails.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "converter.h"
#include "sim_camera.h"

namespace {

using simcam::ProfileId;
using simcam::SimCamera;
using simcam::SimResult;
using simcam::StreamFormat;

constexpr int kRounds = 400;
constexpr uint32_t kWhiteBalanceControl = 0xF0F0080C;  // blue in bits 12-23, red in 0-11

TEST(SimCameraUnderThreads, FeaturesRegistersFormatsAndFramesAtOnce) {
  SimCamera cam(ProfileId::kIidc131);
  ASSERT_EQ(cam.SetFormat({tarvik::kY422, 320, 240, 0}, false), SimResult::kOk);
  std::atomic<bool> torn{false}, wrongFrame{false};
  std::vector<std::thread> threads;
  // The driver's feature record: red and blue of one value.
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      const int32_t v = 100 + i % 800;
      EXPECT_EQ(cam.SetFeature(iidc::kFeatureWhiteBalance, v << 16 | v, 0), SimResult::kOk);
      EXPECT_EQ(cam.SetFeature(iidc::kFeatureBrightness, i % 256, 0), SimResult::kOk);
    }
  });
  // The feature's control register, as the register page writes it.
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      const uint32_t v = 900 - uint32_t(i % 800);
      EXPECT_EQ(cam.WriteRegister(kWhiteBalanceControl, 0x82000000 | v << 12 | v), SimResult::kOk);
    }
  });
  // The pages read back.
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      iidc::CameraFeatureRecord f{};
      EXPECT_EQ(cam.GetFeature(iidc::kFeatureWhiteBalance, &f), SimResult::kOk);
      if ((uint32_t(f.nValue) >> 16) != (uint32_t(f.nValue) & 0xFFFF)) torn = true;
      uint32_t reg = 0;
      EXPECT_EQ(cam.ReadRegister(kWhiteBalanceControl, &reg), SimResult::kOk);
      if ((reg >> 12 & 0xFFF) != (reg & 0xFFF)) torn = true;
      cam.LogCount();
    }
  });
  // A capture program switches between two small formats.
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds / 4; ++i) {
      const bool small = i % 2 == 0;
      EXPECT_EQ(cam.SetFormat({small ? tarvik::kY444 : tarvik::kY422, small ? 160 : 320,
                               small ? 120 : 240, 0},
                              false),
                SimResult::kOk);
    }
  });
  // The streaming thread.
  threads.emplace_back([&] {
    std::vector<uint8_t> frame(320 * 240 * 2);
    for (int i = 0; i < kRounds / 4; ++i) {
      ASSERT_TRUE(cam.AcquireFrame());
      StreamFormat rendered;
      const size_t n = cam.RenderFrame(frame.data(), frame.size(), uint64_t(i), &rendered);
      if (n != rendered.dwFrameBytes) wrongFrame = true;
    }
  });
  for (std::thread& t : threads) t.join();
  EXPECT_FALSE(torn) << "a white balance read between its red and its blue";
  EXPECT_FALSE(wrongFrame) << "a frame of another size than its format";
  // Every feature set, register write and format change is in the log once.
  EXPECT_EQ(cam.LogCount(), size_t(1 + 2 * kRounds + kRounds + kRounds / 4));
}

}  // namespace
