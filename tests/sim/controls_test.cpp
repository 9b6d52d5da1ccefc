// The standard controls on the camera's IIDC features and trigger: which feature each property
// is, ranges and defaults from the feature registers, and a change through one path seen
// through the other and in the log.
#include <gtest/gtest.h>

#include <vector>

#include "converter.h"
#include "iidc_registers.h"
#include "sim_camera.h"
#include "standard_controls.h"

namespace {

using simcam::ControlRange;
using simcam::ControlSet;
using simcam::ProfileId;
using simcam::SimCamera;
using simcam::SimResult;

// Each accepted set names exactly one of these two; neither or both together is refused.
constexpr int32_t kAuto = simcam::kControlFlagAuto, kManual = simcam::kControlFlagManual;

// Each row is checked three ways: the mapping itself, the range against the profile's feature
// table, and that range against the word the camera serves in its inquiry register. The rows with
// properties 10 and -1 lie past the named ones on either side, so numbers outside the table must
// map to nothing rather than index something.
TEST(SimControls, EachPropertyIsItsFeature) {
  struct Case {
    ControlSet set;
    // A feature of -1 means that no camera feature stands behind the property, so asking for its
    // range must be rejected.
    int32_t property, feature;
  } cases[] = {
      {ControlSet::kVideoProcAmp, 0, iidc::kFeatureBrightness},
      {ControlSet::kVideoProcAmp, 1, -1},  // contrast
      {ControlSet::kVideoProcAmp, 2, iidc::kFeatureHue},
      {ControlSet::kVideoProcAmp, 3, iidc::kFeatureSaturation},
      {ControlSet::kVideoProcAmp, 4, iidc::kFeatureSharpness},
      {ControlSet::kVideoProcAmp, 5, iidc::kFeatureGamma},
      {ControlSet::kVideoProcAmp, 6, -1},  // colour enable
      {ControlSet::kVideoProcAmp, 7, iidc::kFeatureWhiteBalance},
      {ControlSet::kVideoProcAmp, 8, -1},  // backlight compensation
      {ControlSet::kVideoProcAmp, 9, iidc::kFeatureGain},
      {ControlSet::kVideoProcAmp, 10, -1},
      {ControlSet::kCameraControl, 0, iidc::kFeaturePan},
      {ControlSet::kCameraControl, 1, iidc::kFeatureTilt},
      {ControlSet::kCameraControl, 2, -1},  // roll
      {ControlSet::kCameraControl, 3, iidc::kFeatureZoom},
      {ControlSet::kCameraControl, 4, iidc::kFeatureShutter},
      {ControlSet::kCameraControl, 5, iidc::kFeatureIris},
      {ControlSet::kCameraControl, 6, iidc::kFeatureFocus},
      {ControlSet::kCameraControl, -1, -1},
  };
  // One camera serves all rows because the loop only reads from it, so their order does not
  // matter.
  SimCamera cam(ProfileId::kIidc131);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.set) << " property " << c.property);
    EXPECT_EQ(simcam::FeatureOfControl(c.set, c.property), c.feature);
    ControlRange range;
    // This branch must leave the row before the feature number is used as an index into the
    // profile's table below.
    if (c.feature < 0) {
      EXPECT_EQ(simcam::GetControlRange(cam, c.set, c.property, &range), SimResult::kRejected);
      continue;
    }
    ASSERT_EQ(simcam::GetControlRange(cam, c.set, c.property, &range), SimResult::kOk);
    const simcam::FeatureSpec& f = cam.Profile().features[c.feature];
    EXPECT_EQ(range.nMinimum, f.nMinimum);
    EXPECT_EQ(range.nMaximum, f.nMaximum);
    EXPECT_EQ(range.nDefault, f.nDefault);
    EXPECT_EQ(range.nStep, 1);
    // Manual is expected for every mapped feature, automatic only where the profile has it.
    EXPECT_EQ(range.nCapsFlags, kManual | (f.bAuto ? kAuto : 0));
    // The feature's inquiry register tells the same range.
    const uint32_t offset =
        c.feature <= 10 ? 4 * uint32_t(c.feature) : 0x80 + 4 * uint32_t(c.feature - 11);
    // Inquiry registers are four bytes apart in two runs: features 0 to 10 start at offset 0,
    // features from 11 on at 0x80. Feature 12, for example, gives 0x80 + 4 * 1 = 0x84, so address
    // 0xF0F00584.
    uint32_t inquiry = 0;
    ASSERT_EQ(cam.ReadRegister(0xF0F00500 + offset, &inquiry), SimResult::kOk);
    // The word packs the minimum in bits 12 to 23 and the maximum in bits 0 to 11. Shifts bind
    // tighter than the mask, so the minimum is moved down first and then cut to 12 bits.
    EXPECT_EQ(int32_t(inquiry >> 12 & 0xFFF), range.nMinimum);
    EXPECT_EQ(int32_t(inquiry & 0xFFF), range.nMaximum);
    // Bit 25, counted from the least significant, announces the automatic mode.
    EXPECT_EQ((inquiry >> 25 & 1) != 0, (range.nCapsFlags & kAuto) != 0);
  }
  // A profile without pan offers no pan.
  SimCamera v130(ProfileId::kIidc130);
  ControlRange range;
  EXPECT_EQ(simcam::GetControlRange(v130, ControlSet::kCameraControl, 0, &range),
            SimResult::kRejected);
}

// The steps share one camera and build on each other. Each change goes in through one interface
// and is read back through another, so a second copy of the value kept by either side would show
// up here.
TEST(SimControls, BothPathsAgreeAndTheLogTellsIt) {
  SimCamera cam(ProfileId::kIidc131);
  // Standard -> driver record.
  cam.ClearLog();
  ASSERT_EQ(simcam::SetControl(cam, ControlSet::kVideoProcAmp, 0, 200, kManual), SimResult::kOk);
  iidc::CameraFeatureRecord f{};
  ASSERT_EQ(cam.GetFeature(iidc::kFeatureBrightness, &f), SimResult::kOk);
  EXPECT_EQ(f.nValue, 200);
  // Exactly one entry: the log was cleared just before the set, and reading the feature back adds
  // none.
  ASSERT_EQ(cam.LogCount(), 1u);
  const simcam::LogEntry e = *cam.LogEntryAt(0);
  EXPECT_EQ(e.kind, simcam::LogEntry::kFeatureSet);
  EXPECT_EQ(e.nFeature, iidc::kFeatureBrightness);
  EXPECT_EQ(e.dwValue, 200u);
  // Driver record and register -> standard.
  ASSERT_EQ(cam.SetFeature(iidc::kFeatureShutter, 1500, 0), SimResult::kOk);
  // The shutter was set with no record flags, which the standard side must report as manual, not
  // as zero.
  int32_t value = 0, flags = 0;
  ASSERT_EQ(simcam::GetControl(cam, ControlSet::kCameraControl, 4, &value, &flags), SimResult::kOk);
  EXPECT_EQ(value, 1500);
  EXPECT_EQ(flags, kManual);
  // The value sits in the low 12 bits, here 40; the high bits 31 and 25 are the presence and
  // on/off bits of an IIDC feature register.
  ASSERT_EQ(cam.WriteRegister(0xF0F00884, 0x82000000 | 40), SimResult::kOk);  // pan
  ASSERT_EQ(simcam::GetControl(cam, ControlSet::kCameraControl, 0, &value, &flags), SimResult::kOk);
  EXPECT_EQ(value, 40);
  // Automatic mode both ways.
  ASSERT_EQ(simcam::SetControl(cam, ControlSet::kVideoProcAmp, 9, 0, kAuto), SimResult::kOk);
  ASSERT_EQ(cam.GetFeature(iidc::kFeatureGain, &f), SimResult::kOk);
  EXPECT_TRUE(f.dwFlags & iidc::FEATURE_FLAG_AUTO);
  ASSERT_EQ(cam.SetFeature(iidc::kFeatureFocus, 0, iidc::FEATURE_FLAG_AUTO), SimResult::kOk);
  ASSERT_EQ(simcam::GetControl(cam, ControlSet::kCameraControl, 6, &value, &flags), SimResult::kOk);
  // Equality, not a bit test: manual must not be reported beside automatic.
  EXPECT_EQ(flags, kAuto);
  // The white balance: the standard value is red, and setting it keeps blue.
  ASSERT_EQ(cam.SetFeature(iidc::kFeatureWhiteBalance, 300 << 16 | 700, 0), SimResult::kOk);
  // The record packs two values, blue 300 in the upper half and red 700 in the lower 16 bits.
  ASSERT_EQ(simcam::GetControl(cam, ControlSet::kVideoProcAmp, 7, &value, &flags), SimResult::kOk);
  EXPECT_EQ(value, 700);
  ASSERT_EQ(simcam::SetControl(cam, ControlSet::kVideoProcAmp, 7, 600, kManual), SimResult::kOk);
  ASSERT_EQ(cam.GetFeature(iidc::kFeatureWhiteBalance, &f), SimResult::kOk);
  // Only the lower half moved from 700 to 600. A set that wrote the plain value would leave 600
  // and lose the 300 above it.
  EXPECT_EQ(f.nValue, 300 << 16 | 600);
}

// Every refusal must come before anything is stored. A new camera for each row keeps one row's
// damage from hiding in the next row's snapshot.
TEST(SimControls, WhatTheCameraCannotTakeIsRefusedAndChangesNothing) {
  struct Case {
    ControlSet set;
    int32_t property, value, flags;
  } cases[] = {
      {ControlSet::kVideoProcAmp, 0, 256, kManual},  // beyond the range
      {ControlSet::kVideoProcAmp, 5, 49, kManual},   // gamma below 50
      {ControlSet::kVideoProcAmp, 4, 64, kAuto},     // sharpness has no automatic mode
      {ControlSet::kVideoProcAmp, 0, 100, 0},        // no flags
      {ControlSet::kVideoProcAmp, 0, 100, kAuto | kManual},
      {ControlSet::kVideoProcAmp, 1, 100, kManual},  // contrast
      {ControlSet::kCameraControl, 2, 0, kManual},   // roll
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.set) << " property " << c.property);
    SimCamera cam(ProfileId::kIidc131);
    // Comparing the whole saved state also catches a change to some setting other than the one
    // asked for.
    const std::vector<uint8_t> before = cam.SaveSettings();
    EXPECT_EQ(simcam::SetControl(cam, c.set, c.property, c.value, c.flags), SimResult::kRejected);
    EXPECT_EQ(cam.SaveSettings(), before);
  }
}

// The camera goes from free running to external, software and off again, and AcquireFrame tells
// the states apart: it yields a frame only when one is due.
TEST(SimControls, VideoControlTriggers) {
  SimCamera cam(ProfileId::kIidc131);
  ASSERT_EQ(simcam::VideoControlCaps(cam),
            simcam::kVideoControlExternalTrigger | simcam::kVideoControlTrigger);
  EXPECT_EQ(simcam::VideoControlMode(cam), 0);
  // External: mode 0 from the trigger input.
  ASSERT_EQ(simcam::SetVideoControlMode(cam, simcam::kVideoControlExternalTrigger), SimResult::kOk);
  uint32_t word = 0;
  ASSERT_EQ(cam.ReadRegister(iidc::kRegTriggerMode, &word), SimResult::kOk);
  EXPECT_EQ(word, 0x82000000u);
  EXPECT_EQ(simcam::VideoControlMode(cam), simcam::kVideoControlExternalTrigger);
  // With the external trigger on, no frame comes until a pulse, and one pulse gives one frame, not
  // a stream.
  EXPECT_FALSE(cam.AcquireFrame());
  ASSERT_EQ(cam.FireExternalTrigger(), SimResult::kOk);
  EXPECT_TRUE(cam.AcquireFrame());
  EXPECT_FALSE(cam.AcquireFrame());
  // Software: the source is the software trigger, and one frame comes.
  cam.ClearLog();
  ASSERT_EQ(simcam::SetVideoControlMode(cam, simcam::kVideoControlTrigger), SimResult::kOk);
  ASSERT_EQ(cam.ReadRegister(iidc::kRegTriggerMode, &word), SimResult::kOk);
  // Bits 21 to 23 hold the trigger source: 0xE00000 is source 7, the software trigger, where the
  // external case had source 0.
  EXPECT_EQ(word, 0x82E00000u);
  EXPECT_EQ(simcam::VideoControlMode(cam), simcam::kVideoControlTrigger);
  // Nothing is fired here by the test: setting the mode has already triggered once.
  EXPECT_TRUE(cam.AcquireFrame());
  EXPECT_FALSE(cam.AcquireFrame());
  ASSERT_EQ(cam.LogCount(), 2u);  // the trigger mode and the software trigger, as registers
  // The trigger is the second entry, so the mode is written before it.
  EXPECT_EQ(cam.LogEntryAt(1)->dwAddress, iidc::kRegSoftwareTrigger);
  // Off: free running.
  ASSERT_EQ(simcam::SetVideoControlMode(cam, 0), SimResult::kOk);
  // Two frames in a row without a trigger show that the camera is free running.
  EXPECT_TRUE(cam.AcquireFrame());
  EXPECT_TRUE(cam.AcquireFrame());
  // An unsupported flag is refused even though this camera has a trigger.
  EXPECT_EQ(simcam::SetVideoControlMode(cam, 1), SimResult::kNoTrigger);  // a flip

  // The 1.30 camera's software trigger goes through its vendor registers.
  SimCamera v130(ProfileId::kIidc130);
  ASSERT_EQ(simcam::SetVideoControlMode(v130, simcam::kVideoControlTrigger), SimResult::kOk);
  EXPECT_EQ(simcam::VideoControlMode(v130), simcam::kVideoControlTrigger);
  EXPECT_TRUE(v130.AcquireFrame());
  EXPECT_FALSE(v130.AcquireFrame());
  // A camera without a trigger has no video control flags.
  SimCamera none(ProfileId::kNoTrigger);
  EXPECT_EQ(simcam::VideoControlCaps(none), 0);
  EXPECT_EQ(simcam::SetVideoControlMode(none, simcam::kVideoControlExternalTrigger),
            SimResult::kNoTrigger);
  // Switching the trigger off succeeds even without one, since nothing has to change.
  EXPECT_EQ(simcam::SetVideoControlMode(none, 0), SimResult::kOk);
}

TEST(SimControls, FrameIntervalsOfACapability) {
  SimCamera cam(ProfileId::kIidc131);
  for (const simcam::StreamCapability& c : cam.Capabilities()) {
    SCOPED_TRACE(testing::Message() << c.format.nWidth << "x" << c.format.nHeight);
    const std::vector<int64_t> intervals =
        simcam::FrameIntervalsOf(cam, c, c.format.nWidth, c.format.nHeight);
    // This must stop the test, as front() and back() on an empty vector are undefined.
    ASSERT_FALSE(intervals.empty());
    if (!c.bFormat7) {
      // Intervals run from shortest to longest, so the fastest rate comes first.
      EXPECT_EQ(intervals.front(), c.llMinFrameInterval);
      EXPECT_EQ(intervals.back(), c.llMaxFrameInterval);
      // A fixed mode has just its own size, so a width 8 larger yields no intervals.
      EXPECT_TRUE(simcam::FrameIntervalsOf(cam, c, c.format.nWidth + 8, c.format.nHeight).empty());
    }
    if (c.format.nKind == tarvik::kY422 && c.format.nWidth == 640 && !c.bFormat7) {
      // In units of 100 ns, these are 30, 15, 7.5, 3.75 and 1.875 frames/s. Each is truncated from
      // its own rate: 10^7 / 7.5 gives 1333333, not twice 666666.
      EXPECT_EQ(intervals, (std::vector<int64_t>{333333, 666666, 1333333, 2666666, 5333333}));
    }
    if (c.bFormat7 && c.format.nKind == tarvik::kY800) {
      // 640x480 of mode 0 at 4096 bytes a packet: 75 packets of 125 us.
      EXPECT_EQ(simcam::FrameIntervalsOf(cam, c, 640, 480), (std::vector<int64_t>{75 * 1250}));
      EXPECT_TRUE(simcam::FrameIntervalsOf(cam, c, 644, 480).empty());  // off the units
    }
  }
}

}  // namespace
