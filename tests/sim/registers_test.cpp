// The simulated camera's registers, features, trigger and memory channels, at the IIDC
// addresses and bit positions the pages use.
#include <gtest/gtest.h>

#include <cstdint>

#include "sim_camera.h"

namespace {

using FeatureState = iidc::CameraFeatureRecord;
using simcam::LogEntry;
using simcam::ProfileId;
using simcam::SimCamera;
using simcam::SimResult;

// The odd starting value exposes a read that reports success without storing anything. A read can
// have an effect of its own: on the 1.30 camera, reading F2F10108 may fire the trigger.
uint32_t Read(SimCamera& cam, uint32_t address) {
  uint32_t v = 0xDEADBEEF;
  EXPECT_EQ(cam.ReadRegister(address, &v), SimResult::kOk) << std::hex << address;
  return v;
}

// For writes that must be accepted; tests of a refusal call WriteRegister directly and compare its
// result.
void Write(SimCamera& cam, uint32_t address, uint32_t value) {
  EXPECT_EQ(cam.WriteRegister(address, value), SimResult::kOk) << std::hex << address;
}

// Returns the value without the flags. For white balance (id 3) it is two numbers in one: blue in
// the upper 16 bits, red in the lower.
int32_t FeatureValue(SimCamera& cam, int32_t id) {
  FeatureState s;
  EXPECT_EQ(cam.GetFeature(id, &s), SimResult::kOk);
  return s.nValue;
}

TEST(SimRegisters, InquiriesTellWhatEachProfileOffers) {
  SimCamera v131(ProfileId::kIidc131), v130(ProfileId::kIidc130), none(ProfileId::kNoTrigger);
  // The low four bits count the memory channels, which is why the memory tests find channel 4
  // refused on the 1.31 profile and channel 1 on the one without a trigger.
  EXPECT_EQ(Read(v131, 0xF0F00400) & 0xF, 3u);
  EXPECT_EQ(Read(v130, 0xF0F00400) & 0xF, 2u);
  EXPECT_EQ(Read(none, 0xF0F00400) & 0xF, 0u);
  // Bit 19 announces the trigger. The shift binds tighter than the &, so this reads (word >> 19) &
  // 1, as do the similar checks below.
  EXPECT_TRUE(Read(v131, 0xF0F00404) >> 19 & 1);
  EXPECT_TRUE(Read(v130, 0xF0F00404) >> 19 & 1);
  EXPECT_FALSE(Read(none, 0xF0F00404) >> 19 & 1);
  EXPECT_NE(Read(v131, 0xE000700C), 0u);
  EXPECT_NE(Read(none, 0xE000700C), 0u);
  // Read also requires kOk, so the zero here is an answer of the 1.30 camera and not a refused
  // address.
  EXPECT_EQ(Read(v130, 0xE000700C), 0u);

  // Mode n is bit 15 - n of this word, so shifting by 10 leaves modes 0-5 in six bits with mode 0
  // the highest.
  const uint32_t t131 = Read(v131, 0xF0F00530);
  EXPECT_TRUE(t131 >> 23 & 1);
  EXPECT_TRUE(t131 >> 16 & 1);          // software trigger
  EXPECT_EQ(t131 >> 10 & 0x3F, 0x3Fu);  // modes 0-5
  EXPECT_EQ(t131 & 3, 3u);              // modes 14 and 15
  // Modes 0, 1, 3 and 15 on the 1.30 camera, without source bits.
  const uint32_t t130 = Read(v130, 0xF0F00530);
  EXPECT_FALSE(t130 >> 23 & 1);
  // Clear although this camera does have a software trigger: it works through the vendor registers
  // F2F10104 and F2F10108 instead.
  EXPECT_FALSE(t130 >> 16 & 1);
  // 0x34 is 110100 in binary; from the left these are modes 0 to 5, so 0, 1 and 3 are set.
  EXPECT_EQ(t130 >> 10 & 0x3F, 0x34u);  // bits 15, 14, 12
  EXPECT_EQ(t130 & 3, 1u);
}

TEST(SimRegisters, FeatureInquiryAndControlRegisters) {
  SimCamera cam(ProfileId::kIidc131);
  // Brightness: present, manual and automatic, 0..255.
  const uint32_t inq = Read(cam, 0xF0F00500);
  EXPECT_TRUE(inq >> 31 & 1);
  EXPECT_TRUE(inq >> 25 & 1);
  EXPECT_FALSE(inq >> 28 & 1);  // no one push
  // The inquiry word carries the range as well: the minimum in bits 12-23, the maximum in bits
  // 0-11.
  EXPECT_EQ(inq >> 12 & 0xFFF, 0u);
  EXPECT_EQ(inq & 0xFFF, 255u);
  // White balance has one push; red in bits 0-11, blue in 12-23 of its control register.
  EXPECT_TRUE(Read(cam, 0xF0F0050C) >> 28 & 1);
  // 0x02BC is 700 (blue) and 0x01F4 is 500 (red). The record spaces the two 16 bits apart, the
  // register 12, so the camera has to repack them.
  ASSERT_EQ(cam.SetFeature(3, 0x02BC01F4, 0), SimResult::kOk);
  const uint32_t wb = Read(cam, 0xF0F0080C);
  EXPECT_EQ(wb & 0xFFF, 500u);
  EXPECT_EQ(wb >> 12 & 0xFFF, 700u);
  EXPECT_EQ(FeatureValue(cam, 3), 0x02BC01F4);
  // A manual write of the brightness register is what the driver reads back.
  Write(cam, 0xF0F00800, 0x820000C8);
  // 0xC8 is 200: the register and the feature call are two views of one value.
  EXPECT_EQ(FeatureValue(cam, 0), 200);
  // Zoom, pan, tilt and optical filter sit in the second bank.
  EXPECT_EQ(Read(cam, 0xF0F00408) >> 28, 0xFu);
  // Feature 12 is pan. Its control register is not at F0F00800 + 4 * id, as it is for features 0,
  // 3 and 7.
  ASSERT_EQ(cam.SetFeature(12, 40, 0), SimResult::kOk);
  EXPECT_EQ(Read(cam, 0xF0F00884) & 0xFFF, 40u);
}

TEST(SimRegisters, UnknownAndReadOnlyAddressesAreErrors) {
  SimCamera v131(ProfileId::kIidc131), v130(ProfileId::kIidc130), none(ProfileId::kNoTrigger);
  uint32_t v = 0;
  struct Case {
    SimCamera* cam;
    uint32_t address;
    SimResult read, write;
  } cases[] = {
      {&v131, 0x12345678, SimResult::kUnknownAddress, SimResult::kUnknownAddress},
      {&v131, 0xF0F00FFC, SimResult::kUnknownAddress, SimResult::kUnknownAddress},
      {&v131, 0xF0F00400, SimResult::kOk, SimResult::kReadOnly},
      {&v131, 0xF0F00404, SimResult::kOk, SimResult::kReadOnly},
      {&v131, 0xF0F00530, SimResult::kOk, SimResult::kReadOnly},
      {&v131, 0xF0F00500, SimResult::kOk, SimResult::kReadOnly},
      {&v131, 0xE000700C, SimResult::kOk, SimResult::kReadOnly},
      {&v131, 0xF2F10108, SimResult::kUnknownAddress, SimResult::kUnknownAddress},
      {&v131, 0xF2F10104, SimResult::kUnknownAddress, SimResult::kUnknownAddress},
      {&v130, 0xF0F0062C, SimResult::kUnknownAddress, SimResult::kUnknownAddress},
      {&v130, 0xF2F10108, SimResult::kOk, SimResult::kReadOnly},
      {&none, 0xF0F00830, SimResult::kUnknownAddress, SimResult::kUnknownAddress},
      {&none, 0xF0F00530, SimResult::kUnknownAddress, SimResult::kUnknownAddress},
      {&none, 0xF0F0062C, SimResult::kUnknownAddress, SimResult::kUnknownAddress},
      {&none, 0xF2F10114, SimResult::kUnknownAddress, SimResult::kUnknownAddress},
  };
  // Each address is tried both ways, because a read-only register must differ from an unknown one:
  // it still answers reads, and its write fails with kReadOnly rather than kUnknownAddress.
  for (const Case& c : cases) {
    EXPECT_EQ(c.cam->ReadRegister(c.address, &v), c.read) << std::hex << c.address;
    EXPECT_EQ(c.cam->WriteRegister(c.address, 0), c.write) << std::hex << c.address;
  }
}

TEST(SimRegisters, WritesAreLoggedWithTheirResults) {
  SimCamera cam(ProfileId::kIidc131);
  Write(cam, 0xF2F10114, 0x07D003E8);
  Write(cam, 0xF0F00830, 0x820E0005);
  // A refused write is logged too, with its result, which makes it the third entry below.
  EXPECT_EQ(cam.WriteRegister(0xF0F00400, 1), SimResult::kReadOnly);
  auto log = cam.Log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].kind, LogEntry::kRegisterWrite);
  EXPECT_EQ(log[0].dwAddress, 0xF2F10114u);
  EXPECT_EQ(log[0].dwValue, 0x07D003E8u);
  EXPECT_EQ(log[1].ToString(), "write F0F00830 = 820E0005 ok");
  EXPECT_EQ(log[2].result, SimResult::kReadOnly);
  EXPECT_EQ(cam.LogCount(), 3u);
  ASSERT_TRUE(cam.LogEntryAt(1));
  EXPECT_EQ(cam.LogEntryAt(1)->ToString(), "write F0F00830 = 820E0005 ok");
  // Entries count from 0, so index 3 of three is past the end and gives nothing.
  EXPECT_FALSE(cam.LogEntryAt(3));
  EXPECT_EQ(Read(cam, 0xF2F10114), 0x07D003E8u);
  EXPECT_EQ(Read(cam, 0xF0F00830), 0x820E0005u);
  cam.ClearLog();
  EXPECT_TRUE(cam.Log().empty());
  // A long session keeps the latest entries only.
  for (uint32_t i = 0; i < simcam::kMaxLogEntries + 10; ++i) cam.WriteRegister(0xF0F0060C, i);
  log = cam.Log();
  // The loop wrote 0 to kMaxLogEntries + 9, ten more than fit, so the ten oldest are gone and the
  // first value left is 10.
  ASSERT_EQ(log.size(), simcam::kMaxLogEntries);
  EXPECT_EQ(log.front().dwValue, 10u);
  EXPECT_EQ(log.back().dwValue, simcam::kMaxLogEntries + 9);
  EXPECT_EQ(cam.LogCount(), simcam::kMaxLogEntries);
  ASSERT_TRUE(cam.LogEntryAt(0));
  // Index 0 means the oldest entry still kept, not the first one ever written.
  EXPECT_EQ(cam.LogEntryAt(0)->dwValue, 10u);
}

TEST(SimFeatures, RecordsRangesAndRefusals) {
  SimCamera cam(ProfileId::kIidc131);
  FeatureState s;
  ASSERT_EQ(cam.GetFeature(0, &s), SimResult::kOk);
  EXPECT_EQ(s.nMinimum, 0);
  EXPECT_EQ(s.nMaximum, 255);
  EXPECT_EQ(s.nValue, 128);
  // In a record that is read, 0x80000000 and 0x04000000 tell what is available, and 0x40000000
  // that automatic mode is on. Passed to SetFeature, 0x40000000 switches automatic mode on and
  // 0x04000000 starts a one push.
  EXPECT_EQ(s.dwFlags, 0x80000000u);  // automatic mode available, off, no one push
  ASSERT_EQ(cam.GetFeature(3, &s), SimResult::kOk);
  EXPECT_EQ(s.dwFlags, 0x84000000u);  // automatic mode and one push available

  // One step beyond either end of 0..255: the value is refused, not clamped.
  EXPECT_EQ(cam.SetFeature(0, 256, 0), SimResult::kRejected);
  EXPECT_EQ(cam.SetFeature(0, -1, 0), SimResult::kRejected);
  EXPECT_EQ(cam.SetFeature(3, 2000, 0), SimResult::kRejected);          // red 2000
  EXPECT_EQ(cam.SetFeature(4, 100, 0x40000000), SimResult::kRejected);  // hue has no auto
  EXPECT_EQ(cam.SetFeature(0, 0, 0x04000000), SimResult::kRejected);    // nor brightness one push
  EXPECT_EQ(cam.SetFeature(14, 0, 0), SimResult::kRejected);
  EXPECT_EQ(cam.GetFeature(14, &s), SimResult::kRejected);
  // The refusals above changed nothing: both features still have their starting values, 512 for
  // red and for blue.
  EXPECT_EQ(FeatureValue(cam, 0), 128);
  EXPECT_EQ(FeatureValue(cam, 3), 0x02000200);

  SimCamera v130(ProfileId::kIidc130);
  EXPECT_EQ(v130.GetFeature(12, &s), SimResult::kRejected);  // no pan
  // The missing pan shows the same way in all three places: the feature call, the inquiry bit and
  // the presence bit of its control register, which can still be read.
  EXPECT_FALSE(Read(v130, 0xF0F00408) >> 30 & 1);
  EXPECT_FALSE(Read(v130, 0xF0F00884) >> 31 & 1);
}

TEST(SimFeatures, AutomaticModeMovesTheValueOverFrames) {
  SimCamera cam(ProfileId::kIidc131);
  // Starts well below the 500 that the automatic mode settles at, so that each of the first frames
  // has room to raise it.
  ASSERT_EQ(cam.SetFeature(7, 100, 0), SimResult::kOk);
  ASSERT_EQ(cam.SetFeature(7, 100, 0x40000000), SimResult::kOk);
  FeatureState s;
  ASSERT_EQ(cam.GetFeature(7, &s), SimResult::kOk);
  EXPECT_EQ(s.dwFlags & 0x40000000u, 0x40000000u);
  // Bit 24 of a control register is automatic mode; the shutter, feature 7, has its register at
  // F0F00800 + 4 * 7.
  EXPECT_TRUE(Read(cam, 0xF0F0081C) >> 24 & 1);
  int32_t last = 100;
  for (int frame = 0; frame < 5; ++frame) {
    ASSERT_TRUE(cam.AcquireFrame());
    const int32_t v = FeatureValue(cam, 7);
    EXPECT_GT(v, last);
    last = v;
  }
  // More than enough frames to arrive; the value must then rest on 500 exactly, without
  // overshooting.
  for (int frame = 0; frame < 60; ++frame) cam.AcquireFrame();
  EXPECT_EQ(FeatureValue(cam, 7), 500);
  // Back to manual: the value stays where it is told.
  ASSERT_EQ(cam.SetFeature(7, 250, 0), SimResult::kOk);
  cam.AcquireFrame();
  EXPECT_EQ(FeatureValue(cam, 7), 250);
}

TEST(SimFeatures, OnePushSettlesAfterAFewFramesAndEnds) {
  SimCamera cam(ProfileId::kIidc131);
  // Without a stream the one push would complete at once and there would be no frames to count.
  cam.SetStreaming(true);
  ASSERT_EQ(cam.SetFeature(3, 0x02000200, 0x40000000), SimResult::kOk);  // auto on
  ASSERT_EQ(cam.SetFeature(3, 0x02000200, 0x04000000), SimResult::kOk);  // one push
  FeatureState s;
  ASSERT_EQ(cam.GetFeature(3, &s), SimResult::kOk);
  EXPECT_EQ(s.dwFlags & 0x40000000u, 0u);  // one push ends automatic mode
  // Bit 26 reads as 1 while the one push is under way.
  EXPECT_TRUE(Read(cam, 0xF0F0080C) >> 26 & 1);
  // Counts from 1, so it stops one frame short of the end: the value must not be there yet, and
  // the next frame must bring it.
  for (int frame = 1; frame < simcam::kOnePushFrames; ++frame) cam.AcquireFrame();
  EXPECT_NE(FeatureValue(cam, 3), 410 << 16 | 640);
  cam.AcquireFrame();
  // Blue 410 and red 640, the scene's balance; the shift is done before the |.
  EXPECT_EQ(FeatureValue(cam, 3), 410 << 16 | 640);
  EXPECT_FALSE(Read(cam, 0xF0F0080C) >> 26 & 1);
  // It has ended: a manual value now stays.
  ASSERT_EQ(cam.SetFeature(3, 0x02000200, 0), SimResult::kOk);
  for (int frame = 0; frame < 10; ++frame) cam.AcquireFrame();
  EXPECT_EQ(FeatureValue(cam, 3), 0x02000200);
  // The one-push bit of the control register starts it too.
  Write(cam, 0xF0F0081C, 0x84000000);
  for (int frame = 0; frame < simcam::kOnePushFrames; ++frame) cam.AcquireFrame();
  // The one push ends at the same 500 that the automatic mode reaches.
  EXPECT_EQ(FeatureValue(cam, 7), 500);
}

// A camera balances on its own sensor whether or not a host takes its frames: without one, a
// one push ends at once with the scene's values, and one under way when the host stops ends then.
TEST(SimFeatures, OnePushWithoutAStreamCompletesFromTheScene) {
  // Streaming is never switched on for this camera, which is the condition under test.
  SimCamera cam(ProfileId::kIidc131);
  ASSERT_EQ(cam.SetFeature(3, 0x02000200, 0x04000000), SimResult::kOk);
  EXPECT_EQ(FeatureValue(cam, 3), 410 << 16 | 640);
  EXPECT_FALSE(Read(cam, 0xF0F0080C) >> 26 & 1) << "still busy";
  Write(cam, 0xF0F0081C, 0x84000000);  // the shutter's one-push bit
  EXPECT_EQ(FeatureValue(cam, 7), 500);
  // Kept by a save.
  SimCamera other(ProfileId::kIidc131);
  // Saved after the one push, so the other camera must load the values it found and not the
  // 0x02000200 it was given.
  const std::vector<uint8_t> saved = cam.SaveSettings();
  ASSERT_EQ(other.LoadSettings(saved.data(), saved.size()), simcam::SettingsProblem::kNone);
  EXPECT_EQ(FeatureValue(other, 3), 410 << 16 | 640);

  SimCamera streaming(ProfileId::kIidc131);
  streaming.SetStreaming(true);
  ASSERT_EQ(streaming.SetFeature(3, 0x02000200, 0x04000000), SimResult::kOk);
  // A single frame leaves the one push unfinished, so that stopping the stream has something to
  // complete.
  streaming.AcquireFrame();
  EXPECT_NE(FeatureValue(streaming, 3), 410 << 16 | 640);
  EXPECT_TRUE(Read(streaming, 0xF0F0080C) >> 26 & 1);
  streaming.SetStreaming(false);
  EXPECT_EQ(FeatureValue(streaming, 3), 410 << 16 | 640);
  EXPECT_FALSE(Read(streaming, 0xF0F0080C) >> 26 & 1);
}

TEST(SimFeatures, InitializeRestoresTheDefaults) {
  SimCamera cam(ProfileId::kIidc131);
  ASSERT_EQ(cam.SetFeature(0, 10, 0), SimResult::kOk);
  // Changes the mode as well as the value, since the reset has to undo both.
  ASSERT_EQ(cam.SetFeature(8, 300, 0x40000000), SimResult::kOk);
  ASSERT_EQ(cam.SetFeature(3, 0x00100010, 0), SimResult::kOk);
  Write(cam, 0xF0F00000, 0x80000001);
  EXPECT_EQ(FeatureValue(cam, 0), 128);
  EXPECT_EQ(FeatureValue(cam, 8), 0);
  EXPECT_EQ(FeatureValue(cam, 3), 0x02000200);
  FeatureState s;
  ASSERT_EQ(cam.GetFeature(8, &s), SimResult::kOk);
  // Were automatic mode still on, the restored value would drift away again with the next frames.
  EXPECT_EQ(s.dwFlags & 0x40000000u, 0u);
}

TEST(SimTrigger, SoftwareTriggerOn131DeliversOneFrame) {
  SimCamera cam(ProfileId::kIidc131);
  EXPECT_TRUE(cam.AcquireFrame());  // free running
  Write(cam, 0xF0F00834, 0x82000000);
  // Bits 16-19 hold the mode and the low bits its parameter. 0xE in bits 20-23 selects the
  // software source, where 0 there means external; bit 25 switches the trigger on.
  Write(cam, 0xF0F00830, 0x82E00000);  // software, mode 0
  EXPECT_FALSE(cam.AcquireFrame());
  // Zero means ready for a trigger; no frame is pending.
  EXPECT_EQ(Read(cam, 0xF0F0062C), 0u);
  Write(cam, 0xF0F0062C, 0x80000000);
  EXPECT_EQ(Read(cam, 0xF0F0062C), 0x80000000u);                // busy until the frame is out
  EXPECT_EQ(cam.FireExternalTrigger(), SimResult::kNoTrigger);  // not the source
  // The refused external trigger neither added a frame nor used up the pending one: one comes out,
  // then none.
  EXPECT_TRUE(cam.AcquireFrame());
  EXPECT_FALSE(cam.AcquireFrame());
  EXPECT_EQ(Read(cam, 0xF0F0062C), 0u);
  // Mode 15 with parameter 2: two frames a trigger.
  Write(cam, 0xF0F00830, 0x82EF0002);
  // The same write as before; only the mode and parameter set above make it worth two frames.
  Write(cam, 0xF0F0062C, 0x80000000);
  EXPECT_TRUE(cam.AcquireFrame());
  EXPECT_TRUE(cam.AcquireFrame());
  EXPECT_FALSE(cam.AcquireFrame());
  // Trigger off: free running again, the trigger register is refused.
  Write(cam, 0xF0F00830, 0x80E00000);
  EXPECT_TRUE(cam.AcquireFrame());
  // With the trigger off, the register is still known, so the answer is kNoTrigger and not
  // kUnknownAddress.
  EXPECT_EQ(cam.WriteRegister(0xF0F0062C, 0x80000000), SimResult::kNoTrigger);
}

TEST(SimTrigger, ExternalModesAndRefusedModes) {
  SimCamera cam(ProfileId::kIidc131);
  Write(cam, 0xF2F10114, 0x07D003E8);
  Write(cam, 0xF0F00830, 0x820E0005);  // external, mode 14, 5 images
  EXPECT_FALSE(cam.AcquireFrame());
  // The software trigger is refused while the source is external, the reverse of the case in the
  // test above, and leaves no frame behind.
  EXPECT_EQ(cam.WriteRegister(0xF0F0062C, 0x80000000), SimResult::kNoTrigger);
  EXPECT_FALSE(cam.AcquireFrame());
  ASSERT_EQ(cam.FireExternalTrigger(), SimResult::kOk);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(cam.AcquireFrame()) << i;
  EXPECT_FALSE(cam.AcquireFrame());
  Write(cam, 0xF0F00830, 0x82030064);  // mode 3, parameter 100
  // The parameter is a number of images in mode 14 but not in mode 3: with 100 (0x64) there is
  // still one frame a trigger.
  ASSERT_EQ(cam.FireExternalTrigger(), SimResult::kOk);
  EXPECT_TRUE(cam.AcquireFrame());
  EXPECT_FALSE(cam.AcquireFrame());

  SimCamera v130(ProfileId::kIidc130);
  EXPECT_EQ(v130.WriteRegister(0xF0F00830, 0x820E0005), SimResult::kRejected);  // no mode 14
  // Bit 25 is the trigger's on switch. The refused write must not have armed it, or the camera
  // would wait for triggers in a mode it lacks.
  EXPECT_EQ(Read(v130, 0xF0F00830) & 0x02000000u, 0u);
  SimCamera none(ProfileId::kNoTrigger);
  EXPECT_EQ(none.FireExternalTrigger(), SimResult::kNoTrigger);
  // A camera without a trigger keeps running freely after the refusal.
  EXPECT_TRUE(none.AcquireFrame());
}

TEST(SimTrigger, VendorSoftwareTriggerOn130FiresOnRead) {
  SimCamera cam(ProfileId::kIidc130);
  // 8000 has bit 1 clear, so the software trigger state starts off.
  Write(cam, 0xF2F10104, 8000);        // what an external trigger setup writes first
  Write(cam, 0xF0F00830, 0x82000000);  // external, mode 0
  EXPECT_FALSE(cam.AcquireFrame());
  Read(cam, 0xF2F10108);  // the external source: nothing
  EXPECT_FALSE(cam.AcquireFrame());
  // Reads the word first to keep the 8000 already there: 8000 | 2 is 8002.
  Write(cam, 0xF2F10104, Read(cam, 0xF2F10104) | 2);  // software trigger state
  Write(cam, 0xF0F00830, 0x82E00000);
  EXPECT_FALSE(cam.AcquireFrame());
  // Here the read itself is the trigger, so one more read of this address would release one more
  // frame.
  Read(cam, 0xF2F10108);
  EXPECT_TRUE(cam.AcquireFrame());
  EXPECT_FALSE(cam.AcquireFrame());
}

TEST(SimMemory, ChannelsStoreAndRestoreFormatAndFeatures) {
  SimCamera cam(ProfileId::kIidc131);
  ASSERT_EQ(cam.SetFeature(0, 200, 0), SimResult::kOk);
  ASSERT_EQ(cam.SetFeature(7, 0, 0x40000000), SimResult::kOk);
  // Y422 320x240 at 15 frames/s, through the registers.
  Write(cam, 0xF0F00600, 0x60000000);
  // The rate, mode and format registers keep their number in the top three bits: 0x60000000 is
  // rate 3 (15 frames/s), 0x20000000 is mode 1.
  Write(cam, 0xF0F00604, 0x20000000);
  Write(cam, 0xF0F00608, 0x00000000);
  ASSERT_EQ(cam.CurrentFormat().nWidth, 320);
  // Channel registers use the top four bits, so 0x20000000 is channel 2. It has to be chosen
  // before the next write, which does the saving.
  Write(cam, 0xF0F00620, 0x20000000);  // channel 2
  Write(cam, 0xF0F00618, 0x80000000);

  // Brightness, shutter and format all move away from what was saved, so the load below cannot
  // pass by doing nothing.
  ASSERT_EQ(cam.SetFeature(0, 50, 0), SimResult::kOk);
  ASSERT_EQ(cam.SetFeature(7, 900, 0), SimResult::kOk);
  Write(cam, 0xF0F00604, 0xA0000000);  // Y800 640x480
  ASSERT_EQ(cam.CurrentFormat().nWidth, 640);

  // Writing the channel number here loads it at once; no second write is needed, unlike for
  // saving.
  Write(cam, 0xF0F00624, 0x20000000);
  EXPECT_EQ(Read(cam, 0xF0F00624), 0x20000000u);
  EXPECT_EQ(FeatureValue(cam, 0), 200);
  FeatureState s;
  ASSERT_EQ(cam.GetFeature(7, &s), SimResult::kOk);
  // The channel keeps the automatic mode too: the manual 900 set after the save had switched it
  // off.
  EXPECT_EQ(s.dwFlags & 0x40000000u, 0x40000000u);
  const simcam::StreamFormat f = cam.CurrentFormat();
  EXPECT_EQ(f.nKind, 1);
  EXPECT_EQ(f.nWidth, 320);
  EXPECT_EQ(f.nHeight, 240);
  EXPECT_EQ(f.llFrameInterval, 666666);
  // The format registers must follow the load, because a page reads the format from them.
  EXPECT_EQ(Read(cam, 0xF0F00600), 0x60000000u);
  EXPECT_EQ(Read(cam, 0xF0F00604), 0x20000000u);
  EXPECT_EQ(Read(cam, 0xF0F00608), 0u);

  // Channel 0 holds the factory settings; a channel never saved holds them too.
  Write(cam, 0xF0F00624, 0x00000000);
  EXPECT_EQ(FeatureValue(cam, 0), 128);
  EXPECT_EQ(cam.CurrentFormat().nWidth, 640);
  EXPECT_EQ(cam.CurrentFormat().nKind, 3);
  // Moves brightness off its default, so that the 128 after loading channel 3 proves that the load
  // took place.
  ASSERT_EQ(cam.SetFeature(0, 7, 0), SimResult::kOk);
  Write(cam, 0xF0F00624, 0x30000000);
  EXPECT_EQ(FeatureValue(cam, 0), 128);
}

TEST(SimMemory, RefusedChannels) {
  SimCamera cam(ProfileId::kIidc131);
  // Channel 0 may be chosen; it is the save into it that is refused, since it holds the factory
  // settings.
  Write(cam, 0xF0F00620, 0x00000000);
  EXPECT_EQ(cam.WriteRegister(0xF0F00618, 0x80000000), SimResult::kRejected);
  EXPECT_EQ(cam.WriteRegister(0xF0F00620, 0x40000000), SimResult::kRejected);  // channel 4 of 3
  EXPECT_EQ(cam.WriteRegister(0xF0F00624, 0x40000000), SimResult::kRejected);
  SimCamera none(ProfileId::kNoTrigger);
  // This profile has no channels to save to, so even channel 1 is out of range, yet the factory
  // settings in channel 0 can still be loaded.
  EXPECT_EQ(none.WriteRegister(0xF0F00620, 0x10000000), SimResult::kRejected);
  EXPECT_EQ(none.WriteRegister(0xF0F00624, 0x00000000), SimResult::kOk);
}

}  // namespace
