// The records of the 1394 camera driver's two property sets: their GUIDs, property ids and
// layouts. Plain data only: builds without windows.h, so the pages, the simulated camera and
// the Linux tests share the very same definitions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace iidc {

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

}  // namespace iidc
