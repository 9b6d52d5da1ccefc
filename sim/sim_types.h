// Plain records the simulated camera exchanges with its users (the capture filter, tests)
// besides the driver's own records of driver_records.h: the stream configuration and the log.
#pragma once

#include <cstdint>
#include <string>

#include "pixel_kinds.h"

namespace simcam {

enum class SimResult {
  kOk,
  kUnknownAddress,  // no register at this address on this camera
  kReadOnly,        // the register cannot be written
  kRejected,        // the value or the request is not one the camera can take
  kNoTrigger,       // a trigger operation on a camera or in a state that has none
};

inline bool Succeeded(SimResult r) { return r == SimResult::kOk; }
const char* ResultName(SimResult r);

// Feature slots by CameraFeatureId (0..15; 14 is not a feature).
constexpr int kFeatureSlots = 16;

// What the camera streams.
struct StreamFormat {
  tarvik::InputKind nKind = tarvik::kInputNone;
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  int64_t llFrameInterval = 0;  // 100 ns units
  uint32_t dwBitRate = 0;       // bits per second
  uint32_t dwFrameBytes = 0;    // bytes of one frame: FrameBytes(kPadded), as the core reads
  // IIDC numbers: format 0-2 or 7, the mode register's word, the rate number (fixed formats).
  int32_t nIidcFormat = 0;
  uint32_t dwModeWord = 0;
  int32_t nRate = 0;
  // Format_7 only: mode, colour coding and the region's position on the sensor.
  int32_t nFormat7Mode = -1;
  int32_t nColorCoding = -1;
  int32_t nLeft = 0;
  int32_t nTop = 0;
  int32_t nBytesPerPacket = 0;
};
bool operator==(const StreamFormat& a, const StreamFormat& b);
inline bool operator!=(const StreamFormat& a, const StreamFormat& b) { return !(a == b); }

// A format asked for by a capture program: kind, size and frame interval (0: the camera's
// choice). For Format_7 a position may be given (negative: the camera's choice).
struct FormatRequest {
  tarvik::InputKind nKind = tarvik::kInputNone;
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  int64_t llFrameInterval = 0;
  int32_t nLeft = -1;
  int32_t nTop = -1;
};

// One stream capability, in the driver's conventions: a Format_7 capability has
// MinCroppingSize = (colour coding, mode) and a different MaxCroppingSize; a fixed one has both
// equal to its size. The default format is the capability's format block.
struct StreamCapability {
  bool bFormat7 = false;
  int32_t nMinCroppingCx = 0, nMinCroppingCy = 0;
  int32_t nMaxCroppingCx = 0, nMaxCroppingCy = 0;
  int32_t nCropGranularityX = 1, nCropGranularityY = 1;
  int32_t nMinOutputCx = 0, nMinOutputCy = 0;
  int32_t nMaxOutputCx = 0, nMaxOutputCy = 0;
  int32_t nOutputGranularityX = 1, nOutputGranularityY = 1;
  int64_t llMinFrameInterval = 0;
  int64_t llMaxFrameInterval = 0;
  uint32_t dwMinBitsPerSecond = 0;
  uint32_t dwMaxBitsPerSecond = 0;
  StreamFormat format;  // kind, size, interval of the format block
};

// One line of the camera's log, for tests.
struct LogEntry {
  enum Kind { kRegisterWrite, kFeatureSet, kFormat7Write, kFormat7Commit, kFormatChange };
  explicit LogEntry(Kind k) : kind(k) {}
  Kind kind;
  uint32_t dwAddress = 0;  // register writes
  uint32_t dwValue = 0;    // register writes; feature sets: the value
  int32_t nFeature = -1;   // feature sets
  uint32_t dwFlags = 0;    // feature sets
  SimResult result = SimResult::kOk;
  StreamFormat format;  // format changes: the new format; Format_7: mode, coding, geometry
  std::string ToString() const;
};

}  // namespace simcam
