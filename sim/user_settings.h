// The simulated camera's user settings as a record a capture program saves and loads (through
// the filter's IPersistStream: ffmpeg's -video_device_save / -video_device_load, graph files).
//
// Layout, little-endian, version 1 (a later version keeps reading this one):
//   0   'S' 'C' 'U' 'S'
//   4   u32 version (1)
//   8   u32 bytes of what follows (the payload)
//   12  u8 length, then the profile's name (a record loads only into a camera of its profile)
//       16 features by driver id: i32 value, i32 second value (white balance: blue), u8 auto
//       u32 trigger mode word, u32 trigger delay word, u32 mode 14 repetitions
//       u32 Format_7 modes, then per mode: i32 coding, left, top, width, height, bytes per packet
//       u32 IIDC format, u32 mode word, i32 rate number (the format streamed)
// The payload holds exactly that: a record with more or fewer bytes than it says is refused.
#pragma once

#include <cstddef>
#include <cstdint>

namespace simcam {

constexpr uint32_t kSettingsVersion = 1;
constexpr size_t kSettingsHeaderBytes = 12;
constexpr size_t kSettingsMaxBytes = 4096;  // header included

enum class SettingsProblem {
  kNone,
  kShort,         // fewer bytes than the header or its payload
  kNotSettings,   // not a settings record
  kOtherVersion,  // a version this camera does not read
  kTooLong,       // more bytes than the record needs, or than any record has
  kMalformed,     // a value out of its range, or one the camera cannot take
  kOtherCamera,   // the settings of another profile
};

const char* SettingsProblemName(SettingsProblem p);

// From the first kSettingsHeaderBytes of a record: the bytes of the whole record, or why it
// is refused before its payload is read.
SettingsProblem SettingsRecordBytes(const uint8_t* header, size_t bytes, size_t* total);

}  // namespace simcam
