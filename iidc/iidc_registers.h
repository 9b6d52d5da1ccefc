// IIDC camera registers, as the camera pages read and write them, and the records of the 1394
// camera driver's two property sets. Plain data only: builds without windows.h, so the
// simulated camera and the Linux tests share the very same definitions.
//
// Register words are 32 bits; bits are numbered from 0 = least significant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace iidc {

// ---- Driver property sets ----------------------------------------------------------------

// Same layout as the platform's GUID; the Windows side copies it into one.
struct Guid {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(Guid) == 16, "Guid must match the platform GUID");

// {DA552444-67E9-459A-ADE7-CD3B05A65370}: camera features, property id = CameraFeatureId.
constexpr Guid PROPSETID_CAMERA_FEATURES = {
    0xDA552444, 0x67E9, 0x459A, {0xAD, 0xE7, 0xCD, 0x3B, 0x05, 0xA6, 0x53, 0x70}};
// {DA552444-67E9-459A-ADE7-CD3B05A65369}: camera registers and Format_7.
constexpr Guid PROPSETID_CAMERA_REGISTERS = {
    0xDA552444, 0x67E9, 0x459A, {0xAD, 0xE7, 0xCD, 0x3B, 0x05, 0xA6, 0x53, 0x69}};

// The same sixteen bytes as the platform's GUID type (the Windows side passes GUID).
template <class PlatformGuid>
PlatformGuid ToPlatformGuid(const Guid& g) {
  static_assert(sizeof(PlatformGuid) == sizeof(Guid), "the platform GUID has Guid's layout");
  PlatformGuid out;
  std::memcpy(&out, &g, sizeof out);
  return out;
}

inline bool SameGuid(const Guid& a, const Guid& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

// Property ids of PROPSETID_CAMERA_REGISTERS.
enum CameraRegisterProperty : uint32_t {
  CAMREG_ADDRESS = 10,         // Set: CameraRegisterRecord, +24 = register address
  CAMREG_VALUE = 11,           // Get, Set: +24 = value of the register selected last
  CAMREG_FORMAT7 = 17,         // Get, Set: Format7Record
  CAMREG_FORMAT7_SELECT = 22,  // Set: Format7Selector
  CAMREG_FORMAT7_APPLY = 23,   // Set: Format7Record; the camera takes what was written last
};

// Property ids of PROPSETID_CAMERA_FEATURES (14 is not used).
enum CameraFeatureId : uint32_t {
  kFeatureBrightness = 0,
  kFeatureAutoExposure = 1,
  kFeatureSharpness = 2,
  kFeatureWhiteBalance = 3,  // value: red in bits 0..15, blue in bits 16..31
  kFeatureHue = 4,
  kFeatureSaturation = 5,
  kFeatureGamma = 6,
  kFeatureShutter = 7,
  kFeatureGain = 8,
  kFeatureIris = 9,
  kFeatureFocus = 10,
  kFeatureZoom = 11,
  kFeaturePan = 12,
  kFeatureTilt = 13,
  kFeatureOpticalFilter = 15,
};

// Bytes 0..23 of every record belong to the driver; the pages never fill them.
constexpr size_t kDriverHeaderBytes = 24;

// Feature flags (CameraFeatureRecord::dwFlags).
constexpr uint32_t FEATURE_FLAG_AUTO_AVAILABLE = 1u << 31;
constexpr uint32_t FEATURE_FLAG_AUTO = 1u << 30;      // automatic mode on
constexpr uint32_t FEATURE_FLAG_ONE_PUSH = 1u << 26;  // read: available; written 1: start one

struct CameraFeatureRecord {
  uint8_t header[kDriverHeaderBytes];
  int32_t nMinimum;
  int32_t nMaximum;
  int32_t nValue;
  uint32_t dwFlags;
};
static_assert(sizeof(CameraFeatureRecord) == 40, "CameraFeatureRecord is 40 bytes");
static_assert(offsetof(CameraFeatureRecord, nMinimum) == 24, "minimum at +24");
static_assert(offsetof(CameraFeatureRecord, nMaximum) == 28, "maximum at +28");
static_assert(offsetof(CameraFeatureRecord, nValue) == 32, "value at +32");
static_assert(offsetof(CameraFeatureRecord, dwFlags) == 36, "flags at +36");

struct CameraRegisterRecord {
  uint8_t header[kDriverHeaderBytes];
  uint32_t dwData;  // the address for CAMREG_ADDRESS, the value for CAMREG_VALUE
  uint8_t reserved[148];
};
static_assert(sizeof(CameraRegisterRecord) == 176, "CameraRegisterRecord is 176 bytes");
static_assert(offsetof(CameraRegisterRecord, dwData) == 24, "address/value at +24");

// Also what a Format_7 capability carries in MinCroppingSize (cx = coding, cy = mode).
struct Format7Selector {
  int32_t nColorCoding;
  int32_t nMode;
};
static_assert(sizeof(Format7Selector) == 8, "Format7Selector is 8 bytes");
static_assert(offsetof(Format7Selector, nMode) == 4, "mode at +4");

struct Format7Record {
  uint8_t header[kDriverHeaderBytes];
  uint32_t dwMaxImageSize;      // read: max width << 16 | max height
  uint32_t dwUnitSize;          // read: unit width << 16 | unit height
  uint32_t dwImageSize;         // read, written: width << 16 | height
  uint32_t dwPacketParameters;  // read: unit bytes per packet << 16 | max bytes per packet
  uint32_t dwBytesPerPacket;    // read, written
  uint32_t dwLeft;              // read, written: start horizontal
  uint32_t dwTop;               // read, written: start vertical
  uint32_t dwWidth;             // written
  uint32_t dwHeight;            // written
  uint32_t dwBitRate;           // read: bits per second
  uint64_t qwFrameInterval;     // read: 100 ns units
};
static_assert(sizeof(Format7Record) == 72, "Format7Record is 72 bytes");
static_assert(offsetof(Format7Record, dwMaxImageSize) == 24, "max size at +24");
static_assert(offsetof(Format7Record, dwUnitSize) == 28, "unit size at +28");
static_assert(offsetof(Format7Record, dwImageSize) == 32, "image size at +32");
static_assert(offsetof(Format7Record, dwPacketParameters) == 36, "packet parameters at +36");
static_assert(offsetof(Format7Record, dwBytesPerPacket) == 40, "bytes per packet at +40");
static_assert(offsetof(Format7Record, dwLeft) == 44, "left at +44");
static_assert(offsetof(Format7Record, dwTop) == 48, "top at +48");
static_assert(offsetof(Format7Record, dwWidth) == 52, "width at +52");
static_assert(offsetof(Format7Record, dwHeight) == 56, "height at +56");
static_assert(offsetof(Format7Record, dwBitRate) == 60, "bit rate at +60");
static_assert(offsetof(Format7Record, qwFrameInterval) == 64, "frame interval at +64");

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
constexpr uint32_t kTriggerInquiryPresent = 1u << 23;  // checked together with bit 15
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
constexpr uint32_t kF7MaxImageSize = 0x000;    // max width << 16 | max height
constexpr uint32_t kF7UnitSize = 0x004;        // unit width << 16 | unit height
constexpr uint32_t kF7ImagePosition = 0x008;   // left << 16 | top
constexpr uint32_t kF7ImageSize = 0x00C;       // width << 16 | height
constexpr uint32_t kF7ColorCodingId = 0x010;   // coding number in bits 24..31
constexpr uint32_t kF7ColorCodingInquiry = 0x014;
constexpr uint32_t kF7PixelNumber = 0x034;
constexpr uint32_t kF7TotalBytesHigh = 0x038;
constexpr uint32_t kF7TotalBytesLow = 0x03C;
constexpr uint32_t kF7PacketParameters = 0x040;  // unit bytes << 16 | max bytes per packet
constexpr uint32_t kF7BytesPerPacket = 0x044;    // bytes per packet << 16 | recommended
constexpr uint32_t kF7PacketsPerFrame = 0x048;
constexpr uint32_t kF7ValueSetting = 0x07C;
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
