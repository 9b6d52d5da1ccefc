// The IIDC camera registers as the camera pages read and write them: addresses, bit fields
// and the words built from them. Plain data only: builds without windows.h, so the simulated
// camera and the Linux tests share the very same definitions.
//
// Register words are 32 bits; bits are numbered from 0 = least significant.
#pragma once

#include <cstdint>

namespace iidc {

// Two 16-bit halves of a word: high << 16 | low.
constexpr uint32_t PackHalves(uint32_t high, uint32_t low) {
  return (high & 0xFFFF) << 16 | (low & 0xFFFF);
}
constexpr uint32_t HighHalf(uint32_t word) { return word >> 16; }
constexpr uint32_t LowHalf(uint32_t word) { return word & 0xFFFF; }

// ---- Control and status registers (base 0xF0F00000) ----------------------------------------

constexpr uint32_t kRegisterBase = 0xF0F00000;

constexpr uint32_t kRegInitialize = kRegisterBase + 0x000;  // write kInitializeWord: defaults
constexpr uint32_t kInitializeWord = 0x80000001;

// Basic function inquiry: bits 0..3 = highest memory channel number (0: no user channels).
constexpr uint32_t kRegBasicFunctionInquiry = kRegisterBase + 0x400;
constexpr uint32_t kMemoryChannelCountMask = 0xF;

// Feature presence inquiry: bit 19 = trigger present.
constexpr uint32_t kRegFeatureInquiry = kRegisterBase + 0x404;
constexpr uint32_t kFeatureInquiryTrigger = 1u << 19;

// Trigger inquiry.
constexpr uint32_t kRegTriggerInquiry = kRegisterBase + 0x530;
constexpr uint32_t kTriggerInquiryPresent = 1u << 23;   // checked together with bit 15
constexpr uint32_t kTriggerInquirySoftware = 1u << 16;  // read on 1.31 cameras
// Modes 0..5 are bits 15 down to 10; mode 14 bit 1; mode 15 bit 0.
constexpr uint32_t TriggerInquiryModeBit(int mode) {
  return mode <= 5 ? 1u << (15 - mode) : mode == 14 ? 1u << 1 : mode == 15 ? 1u : 0u;
}

// Current frame rate, video mode and video format: the number in bits 29..31.
constexpr uint32_t kRegCurrentFrameRate = kRegisterBase + 0x600;
constexpr uint32_t kRegCurrentVideoMode = kRegisterBase + 0x604;
constexpr uint32_t kRegCurrentVideoFormat = kRegisterBase + 0x608;
constexpr int kNumberShift = 29;
constexpr uint32_t NumberWord(uint32_t number) { return number << kNumberShift; }
constexpr uint32_t NumberOf(uint32_t word) { return word >> kNumberShift; }
constexpr uint32_t kFormat7 = 7;  // the scalable image format
// Vendor mode words of format 0 for a 320x240 monochrome stream.
constexpr uint32_t kModeWord320x240Y800 = 0x10000000;
constexpr uint32_t kModeWord320x240Y160 = 0x08000000;

// User memory channels: the channel in bits 28..31.
constexpr uint32_t kRegMemorySave = kRegisterBase + 0x618;  // write kMemorySaveWord to save
constexpr uint32_t kMemorySaveWord = 0x80000000;
constexpr uint32_t kRegMemorySaveChannel = kRegisterBase + 0x620;
constexpr uint32_t kRegCurrentMemoryChannel = kRegisterBase + 0x624;  // write: load
constexpr int kChannelShift = 28;
constexpr uint32_t ChannelWord(uint32_t channel) { return channel << kChannelShift; }
constexpr uint32_t ChannelOf(uint32_t word) { return word >> kChannelShift; }

// Software trigger: reads 0 when ready; writing kSoftwareTriggerWord fires one.
constexpr uint32_t kRegSoftwareTrigger = kRegisterBase + 0x62C;
constexpr uint32_t kSoftwareTriggerWord = 0x80000000;

// Trigger mode register.
constexpr uint32_t kRegTriggerMode = kRegisterBase + 0x830;
constexpr uint32_t kRegTriggerDelay = kRegisterBase + 0x834;
constexpr uint32_t kTriggerPresence = 1u << 31;
constexpr uint32_t kTriggerOn = 1u << 25;
constexpr int kTriggerSourceShift = 21;  // bits 21..23
constexpr uint32_t kTriggerSourceMask = 7u << kTriggerSourceShift;
constexpr uint32_t kTriggerSourceSoftware = 7;
constexpr int kTriggerModeShift = 16;  // bits 16..19
constexpr uint32_t kTriggerModeMask = 0xFu << kTriggerModeShift;
constexpr uint32_t kTriggerParameterMask = 0xFFF;  // bits 0..11
// What the pages write to the delay register before each trigger change.
constexpr uint32_t kTriggerDelayWord = kTriggerPresence | kTriggerOn;  // 0x82000000

constexpr bool TriggerIsOn(uint32_t word) { return (word & kTriggerOn) != 0; }
constexpr uint32_t TriggerSourceOf(uint32_t word) {
  return (word & kTriggerSourceMask) >> kTriggerSourceShift;
}
constexpr uint32_t TriggerModeOf(uint32_t word) {
  return (word & kTriggerModeMask) >> kTriggerModeShift;
}
constexpr uint32_t TriggerParameterOf(uint32_t word) { return word & kTriggerParameterMask; }

// Format_7: register 0xF0F002E0 + 4 * mode holds the offset, in quadlets, of the mode's
// register block, which sits at 0xF0000000 + 4 * offset.
constexpr uint32_t kRegFormat7BlockOffset0 = kRegisterBase + 0x2E0;
constexpr uint32_t kFormat7Modes = 8;
constexpr uint32_t Format7BlockOffsetRegister(uint32_t mode) {
  return kRegFormat7BlockOffset0 + 4 * mode;
}
constexpr uint32_t kFormat7BlockBase = 0xF0000000;
constexpr uint32_t Format7BlockAddress(uint32_t quadletOffset) {
  return kFormat7BlockBase + 4 * quadletOffset;
}
// Offsets within a Format_7 block (the pages read the first and the colour coding).
constexpr uint32_t kF7MaxImageSize = 0x000;   // max width << 16 | max height
constexpr uint32_t kF7UnitSize = 0x004;       // unit width << 16 | unit height
constexpr uint32_t kF7ImagePosition = 0x008;  // left << 16 | top
constexpr uint32_t kF7ImageSize = 0x00C;      // width << 16 | height
constexpr uint32_t kF7ColorCodingId = 0x010;  // coding number in bits 24..31
constexpr uint32_t kF7ColorCodingInquiry = 0x014;
constexpr uint32_t kF7PixelNumber = 0x034;
constexpr uint32_t kF7TotalBytesHigh = 0x038;
constexpr uint32_t kF7TotalBytesLow = 0x03C;
constexpr uint32_t kF7PacketParameters = 0x040;  // unit bytes << 16 | max bytes per packet
constexpr uint32_t kF7BytesPerPacket = 0x044;    // bytes per packet << 16 | recommended
constexpr uint32_t kF7PacketsPerFrame = 0x048;
constexpr uint32_t kF7ColorFilterId = 0x058;  // 1.31 cameras: the sensor's mosaic, bits 24..31
constexpr uint32_t kF7ValueSetting = 0x07C;
// The mosaics COLOR_FILTER_ID numbers: the colours of the first row's two pixels, then of the
// second row's.
constexpr const char* kColorFilterLayouts[] = {"RGGB", "GBRG", "GRBG", "BGGR"};
constexpr uint32_t kColorFilterCount = 4;
constexpr uint32_t ColorFilterOf(uint32_t word) { return word >> 24; }
constexpr int kColorCodingShift = 24;
// Colour coding numbers of Format_7 modes.
enum ColorCoding : int32_t {
  kCodingY800 = 0,
  kCodingY411 = 1,
  kCodingY422 = 2,
  kCodingY444 = 3,
  kCodingRgb24 = 4,
  kCodingY160 = 5,
};

// ---- Vendor registers -------------------------------------------------------------------

// Non-zero on 1.31 cameras, zero on 1.30 ones.
constexpr uint32_t kRegVendorVersionProbe = 0xE000700C;
// 1.30 cameras: software trigger state (bit 1 set: software trigger on).
constexpr uint32_t kRegVendorSoftwareTriggerState = 0xF2F10104;
constexpr uint32_t kVendorSoftwareTriggerBit = 1u << 1;
// Written to the state register by the external trigger of a 1.30 camera.
constexpr uint32_t kVendorExternalTriggerWord = 8000;
// 1.30 cameras: reading this register fires one software trigger.
constexpr uint32_t kRegVendorSoftwareTrigger = 0xF2F10108;
// Trigger mode 14 times: exposure time in bits 0..15, interval in bits 16..31.
constexpr uint32_t kRegVendorMode14Times = 0xF2F10114;
constexpr uint32_t Mode14TimesWord(uint32_t exposure, uint32_t interval) {
  return PackHalves(interval, exposure);
}

}  // namespace iidc
