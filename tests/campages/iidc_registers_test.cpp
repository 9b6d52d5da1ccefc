// The register map and the driver records against the numbers the camera and driver use.
#include <gtest/gtest.h>

#include <cstring>

#include "driver_records.h"
#include "iidc_registers.h"

namespace {

using namespace iidc;

TEST(RegisterMap, Addresses) {
  struct Case {
    uint32_t address;
    uint32_t expected;
  };
  // The computed ones are traced like this: the offset registers lie 4 bytes apart, so mode 3 is
  // at 0xF0F002E0 + 3 * 4 = 0xF0F002EC. The offset read there counts 4-byte words, so 0x100 gives
  // 0xF0000000 + 0x100 * 4 = 0xF0000400.
  const Case cases[] = {
      {kRegInitialize, 0xF0F00000},
      {kRegBasicFunctionInquiry, 0xF0F00400},
      {kRegFeatureInquiry, 0xF0F00404},
      {kRegTriggerInquiry, 0xF0F00530},
      {kRegCurrentFrameRate, 0xF0F00600},
      {kRegCurrentVideoMode, 0xF0F00604},
      {kRegCurrentVideoFormat, 0xF0F00608},
      {kRegMemorySave, 0xF0F00618},
      {kRegMemorySaveChannel, 0xF0F00620},
      {kRegCurrentMemoryChannel, 0xF0F00624},
      {kRegSoftwareTrigger, 0xF0F0062C},
      {kRegTriggerMode, 0xF0F00830},
      {kRegTriggerDelay, 0xF0F00834},
      {kRegVendorVersionProbe, 0xE000700C},
      {kRegVendorSoftwareTriggerState, 0xF2F10104},
      {kRegVendorSoftwareTrigger, 0xF2F10108},
      {kRegVendorMode14Times, 0xF2F10114},
      {Format7BlockOffsetRegister(0), 0xF0F002E0},
      {Format7BlockOffsetRegister(3), 0xF0F002EC},
      {Format7BlockAddress(0x100), 0xF0000400},
      {Format7BlockAddress(0) + kF7ColorCodingId, 0xF0000010},
  };
  for (const Case& c : cases) EXPECT_EQ(c.address, c.expected) << std::hex << c.expected;
}

TEST(RegisterMap, Words) {
  EXPECT_EQ(kInitializeWord, 0x80000001u);
  EXPECT_EQ(kMemorySaveWord, 0x80000000u);
  EXPECT_EQ(kSoftwareTriggerWord, 0x80000000u);
  EXPECT_EQ(kTriggerDelayWord, 0x82000000u);
  // Rate, mode and format numbers sit in the top three bits: 7 << 29 is 0xE0000000, and 0x60000000
  // >> 29 is 3. A memory channel takes the top four bits instead, 2 << 28.
  EXPECT_EQ(NumberWord(7), 0xE0000000u);
  EXPECT_EQ(NumberOf(0x60000000), 3u);
  EXPECT_EQ(ChannelWord(2), 0x20000000u);
  // The second argument goes in the high half: 2000 is 0x07D0 and 1000 is 0x03E8.
  EXPECT_EQ(Mode14TimesWord(1000, 2000), 0x07D003E8u);
  EXPECT_EQ(kModeWord320x240Y800, 0x10000000u);
  EXPECT_EQ(kModeWord320x240Y160, 0x08000000u);
}

TEST(RegisterMap, TriggerFields) {
  const uint32_t m = 0x82EF0123;  // on, software source, mode 15, parameter 0x123
  EXPECT_TRUE(TriggerIsOn(m));
  EXPECT_EQ(TriggerSourceOf(m), 7u);
  EXPECT_EQ(TriggerModeOf(m), 15u);
  EXPECT_EQ(TriggerParameterOf(m), 0x123u);
  // The top bit alone does not mean on: this word lacks the 0x02000000 bit that the one above has.
  EXPECT_FALSE(TriggerIsOn(0x80E00000));
  EXPECT_EQ(kFeatureInquiryTrigger, 0x00080000u);
  EXPECT_EQ(kTriggerInquiryPresent, 0x00800000u);
  EXPECT_EQ(kTriggerInquirySoftware, 0x00010000u);
  // The bits run down from 0x8000, one place for each mode, and modes 14 and 15 fit the same
  // shift. Mode 6 must give 0, not 0x8000 >> 6, so that testing the inquiry word for it always
  // fails.
  const uint32_t bits[] = {0x8000, 0x4000, 0x2000, 0x1000, 0x0800, 0x0400};
  for (int mode = 0; mode <= 5; ++mode) EXPECT_EQ(TriggerInquiryModeBit(mode), bits[mode]);
  EXPECT_EQ(TriggerInquiryModeBit(14), 2u);
  EXPECT_EQ(TriggerInquiryModeBit(15), 1u);
  EXPECT_EQ(TriggerInquiryModeBit(6), 0u);
}

TEST(DriverRecords, FeatureFlagsAndIds) {
  EXPECT_EQ(FEATURE_FLAG_AUTO_AVAILABLE, 0x80000000u);
  EXPECT_EQ(FEATURE_FLAG_AUTO, 0x40000000u);
  EXPECT_EQ(FEATURE_FLAG_ONE_PUSH, 0x04000000u);
  const uint32_t ids[] = {kFeatureBrightness,   kFeatureAutoExposure, kFeatureSharpness,
                          kFeatureWhiteBalance, kFeatureHue,          kFeatureSaturation,
                          kFeatureGamma,        kFeatureShutter,      kFeatureGain,
                          kFeatureIris,         kFeatureFocus,        kFeatureZoom,
                          kFeaturePan,          kFeatureTilt};
  // The ids are also the positions in this list, 0 to 13. The optical filter is 15, so the
  // numbering skips 14 and the list can't simply be extended by it.
  for (uint32_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(ids[i], i);
  EXPECT_EQ(kFeatureOpticalFilter, 15u);
  EXPECT_EQ(CAMREG_ADDRESS, 10u);
  EXPECT_EQ(CAMREG_VALUE, 11u);
  EXPECT_EQ(CAMREG_FORMAT7, 17u);
  EXPECT_EQ(CAMREG_FORMAT7_SELECT, 22u);
  EXPECT_EQ(CAMREG_FORMAT7_APPLY, 23u);
}

TEST(DriverRecords, PropertySetGuids) {
  // The GUIDs as the bytes the platform keeps them in (little-endian fields).
  const uint8_t features[16] = {0x44, 0x24, 0x55, 0xDA, 0xE9, 0x67, 0x9A, 0x45,
                                0xAD, 0xE7, 0xCD, 0x3B, 0x05, 0xA6, 0x53, 0x70};
  Guid g;
  std::memcpy(&g, features, 16);
  EXPECT_TRUE(SameGuid(g, PROPSETID_CAMERA_FEATURES));
  EXPECT_FALSE(SameGuid(g, PROPSETID_CAMERA_REGISTERS));
  // The two property sets differ only in their last byte, so a comparison that stopped short would
  // take one for the other.
  g.Data4[7] = 0x69;
  EXPECT_TRUE(SameGuid(g, PROPSETID_CAMERA_REGISTERS));
}

}  // namespace
