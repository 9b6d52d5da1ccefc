// The pages' portable logic over the simulated camera: what the pages read back from the
// camera after they (or a capture program) changed it. Each side has its own tests against
// the literal words; these catch the two disagreeing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera_bus.h"
#include "sim_camera.h"
#include "stream_formats.h"
#include "trigger.h"

namespace {

using simcam::ProfileId;
using simcam::SimCamera;
using simcam::SimResult;

// The driver between the pages and the camera: results of register accesses are dropped,
// as the pages drop them.
class DriverOverCamera final : public campages::RegisterBus, public campages::FeatureBus {
 public:
  // The adapter holds a reference only, so the camera must outlive it; the tests declare each
  // camera before its bus.
  explicit DriverOverCamera(SimCamera& cam) : m_cam(cam) {}
  uint32_t ReadRegister(uint32_t address) override {
    // Starts at 0 because the result of the read is dropped: were the camera to leave v alone on a
    // refusal, the page would still get a defined word.
    uint32_t v = 0;
    m_cam.ReadRegister(address, &v);
    return v;
  }
  void WriteRegister(uint32_t address, uint32_t value) override {
    m_cam.WriteRegister(address, value);
  }
  bool GetFeature(uint32_t id, iidc::CameraFeatureRecord& record) override {
    // Every result other than kOk becomes false, so a page learns that a feature is refused but
    // not why.
    return m_cam.GetFeature(int32_t(id), &record) == SimResult::kOk;
  }
  int32_t SetFeature(uint32_t id, const iidc::CameraFeatureRecord& record) override {
    // Only the value and the flags reach the camera; the record's range is not passed on. Success
    // is 0 and failure a negative number, the COM convention.
    return m_cam.SetFeature(int32_t(id), record.nValue, record.dwFlags) == SimResult::kOk
               ? 0
               : int32_t(0x80004005);  // E_FAIL
  }

 private:
  SimCamera& m_cam;
};

// Keeps the order of the list, so comparing the labels checks the sequence of the modes as well as
// which ones are offered.
std::vector<std::string> Labels(const std::vector<campages::TriggerModeEntry>& list) {
  std::vector<std::string> labels;
  for (const auto& e : list) labels.push_back(e.label);
  return labels;
}

TEST(PagesOverCamera, TriggerSetupOfEachProfile) {
  SimCamera v131(ProfileId::kIidc131), v130(ProfileId::kIidc130), none(ProfileId::kNoTrigger);
  DriverOverCamera b131(v131), b130(v130), bNone(none);
  EXPECT_EQ(campages::DetectCameraVersion(b131), campages::CameraVersion::k131);
  EXPECT_EQ(campages::DetectCameraVersion(b130), campages::CameraVersion::k130);
  const auto s131 = campages::ReadTriggerSetup(b131, campages::CameraVersion::k131);
  EXPECT_TRUE(s131.present);
  EXPECT_TRUE(s131.softwareAvailable);
  EXPECT_EQ(s131.kind, campages::TriggerKind::kOff);
  // These eight modes are the ones the camera announces in its trigger inquiry word: mode n is bit
  // 15 - n, so modes 0-5 are bits 15-10 and modes 14 and 15 are bits 1 and 0.
  EXPECT_EQ(Labels(s131.lists.external),
            (std::vector<std::string>{"mode 0", "mode 1", "mode 2", "mode 3", "mode 4", "mode 5",
                                      "mode 14", "mode 15"}));
  const auto s130 = campages::ReadTriggerSetup(b130, campages::CameraVersion::k130);
  EXPECT_TRUE(s130.softwareAvailable);
  EXPECT_EQ(Labels(s130.lists.external),
            (std::vector<std::string>{"mode 0", "mode 1", "mode 3", "mode 15"}));
  // The software list is shorter than the external one on the same camera: modes 1 and 3 are
  // missing from it.
  EXPECT_EQ(Labels(s130.lists.software), (std::vector<std::string>{"mode 0", "mode 15"}));
  // The version is given, not detected, so the absence has to come from the camera's registers.
  EXPECT_FALSE(campages::ReadTriggerSetup(bNone, campages::CameraVersion::k131).present);
}

TEST(PagesOverCamera, ExternalMode14AsThePageSetsIt) {
  SimCamera cam(ProfileId::kIidc131);
  DriverOverCamera bus(cam);
  // The texts are the parameter, the exposure and the interval, as the read-back below shows. A
  // null return means success, and nothing after it makes sense without it, hence the ASSERT.
  ASSERT_EQ(campages::EnableExternalTrigger(bus, campages::CameraVersion::k131, 14,
                                            {"5", "1000", "2000"}),
            nullptr);
  const auto setup = campages::ReadTriggerSetup(bus, campages::CameraVersion::k131);
  EXPECT_EQ(setup.kind, campages::TriggerKind::kExternal);
  EXPECT_EQ(setup.parameter, 5);
  EXPECT_TRUE(setup.timesShown);
  EXPECT_EQ(setup.exposure, 1000);
  EXPECT_EQ(setup.interval, 2000);
  // An armed trigger holds the frames back, so the five counted below can only come from the one
  // trigger fired.
  EXPECT_FALSE(cam.AcquireFrame());
  ASSERT_EQ(cam.FireExternalTrigger(), SimResult::kOk);
  // The count relies on the trigger staying armed: the loop ends when the burst is used up and the
  // camera has no further frame to give.
  int frames = 0;
  while (cam.AcquireFrame()) ++frames;
  EXPECT_EQ(frames, 5);
}

TEST(PagesOverCamera, SoftwareTriggerOnBothVersions) {
  for (ProfileId id : {ProfileId::kIidc131, ProfileId::kIidc130}) {
    SimCamera cam(id);
    DriverOverCamera bus(cam);
    // The version must fit the profile, because the two cameras fire differently: 1.31 on a write
    // of F0F0062C, 1.30 on a read of F2F10108.
    const campages::CameraVersion version = campages::DetectCameraVersion(bus);
    ASSERT_EQ(campages::EnableSoftwareTrigger(bus, version, 0, ""), nullptr);
    EXPECT_EQ(campages::ReadTriggerSetup(bus, version).kind, campages::TriggerKind::kSoftware);
    EXPECT_FALSE(cam.AcquireFrame());
    campages::FireSoftwareTrigger(bus, version);
    EXPECT_TRUE(cam.AcquireFrame());
    // One trigger in mode 0 is good for exactly one frame.
    EXPECT_FALSE(cam.AcquireFrame());
    campages::SoftwareTriggerOff(bus);
    EXPECT_TRUE(cam.AcquireFrame());  // free running again
  }
}

TEST(PagesOverCamera, FormatReadBackAfterChangesAndMemoryChannels) {
  SimCamera cam(ProfileId::kIidc131);
  DriverOverCamera bus(cam);
  // Frame intervals are in units of 100 ns: 10,000,000 / 666,666 is 15 frames/s. The last argument
  // chooses Format_7.
  ASSERT_EQ(cam.SetFormat({tarvik::kY422, 320, 240, 666666}, false), SimResult::kOk);  // Y422 at 15
  // Saved while Y422 is current; the two format changes that follow give the load something to
  // undo.
  ASSERT_EQ(campages::SaveMemoryChannel(bus, 1), nullptr);
  ASSERT_EQ(cam.SetFormat({tarvik::kY800, 320, 240, 0}, false),
            SimResult::kOk);  // the vendor Y800 mode
  campages::CameraFormat f = campages::ReadCameraFormat(bus);
  EXPECT_EQ(f.format, tarvik::FourCC("Y800"));
  EXPECT_TRUE(f.size == iidc::Size({320, 240}));
  ASSERT_EQ(cam.SetFormat({tarvik::kY800, 640, 480, 0}, true), SimResult::kOk);  // Format_7
  f = campages::ReadCameraFormat(bus);
  EXPECT_TRUE(f.format7);
  EXPECT_EQ(f.selector.nColorCoding, 0);
  EXPECT_EQ(f.selector.nMode, 0);
  EXPECT_EQ(f.format, tarvik::FourCC("Y800"));
  // The page reports the size of the Format_7 mode, not the 640x480 that was set.
  EXPECT_TRUE(f.size == iidc::Size({1600, 1200}));  // the mode's largest

  ASSERT_EQ(campages::LoadMemoryChannel(bus, 1), nullptr);
  f = campages::ReadCameraFormat(bus);
  EXPECT_FALSE(f.format7);
  EXPECT_EQ(f.format, tarvik::FourCC("Y422"));
  EXPECT_TRUE(f.size == iidc::Size({320, 240}));
  // 15 frames/s times 1000, from the interval of 666666 stored with the channel.
  EXPECT_EQ(f.millihertz, 15000);
  // Asks the camera itself too, so a page that merely remembered the old format would not pass.
  EXPECT_EQ(cam.CurrentFormat().nWidth, 320);
  EXPECT_EQ(campages::MemoryChannelCount(bus), 3u);
}

}  // namespace
