// What the stream control page computes: the capability table and its three lists (format,
// resolution, rate), the IIDC numbers of a selection, the camera's current format read back,
// and the user memory channels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "camera_bus.h"
#include "driver_records.h"
#include "iidc_registers.h"

namespace campages {

// The lists have fixed sizes; a camera offering more gets its first entries listed.
constexpr size_t kMaxCapabilities = 30;
constexpr size_t kMaxFormats = 7;
constexpr size_t kMaxResolutions = 10;
constexpr size_t kMaxRates = 10;

struct Size {
  int32_t cx = 0;
  int32_t cy = 0;
};

// What the page keeps of one stream capability (its VIDEO_STREAM_CONFIG_CAPS and the
// VIDEOINFOHEADER of its format block).
struct StreamCapability {
  int nIndex = 0;        // the index GetStreamCaps knows it by
  std::string name;      // format name by biCompression, empty for an unknown code
  Size MinCroppingSize;  // for a Format_7 capability: cx = colour coding, cy = mode
  Size MaxCroppingSize;
  Size MaxOutputSize;
  int64_t MinFrameInterval = 0;  // 100 ns units
  int64_t MaxFrameInterval = 0;
  uint32_t biCompression = 0;
  int32_t biWidth = 0;
};

// The capability GetStreamCaps(index) describes by its VIDEO_STREAM_CONFIG_CAPS and the video
// header of its format block (templates, so that this header needs no Windows one).
template <class ConfigCaps, class VideoHeader>
StreamCapability CapabilityFrom(int index, const ConfigCaps& caps, const VideoHeader& vih) {
  StreamCapability cap;
  cap.nIndex = index;
  cap.MinCroppingSize = {caps.MinCroppingSize.cx, caps.MinCroppingSize.cy};
  cap.MaxCroppingSize = {caps.MaxCroppingSize.cx, caps.MaxCroppingSize.cy};
  cap.MaxOutputSize = {caps.MaxOutputSize.cx, caps.MaxOutputSize.cy};
  cap.MinFrameInterval = caps.MinFrameInterval;
  cap.MaxFrameInterval = caps.MaxFrameInterval;
  cap.biCompression = vih.bmiHeader.biCompression;
  cap.biWidth = vih.bmiHeader.biWidth;
  return cap;
}

// The driver marks Format_7 capabilities by a cropping range.
inline bool IsFormat7(const StreamCapability& cap) {
  return cap.MinCroppingSize.cx != cap.MaxCroppingSize.cx;
}
inline iidc::Format7Selector SelectorOf(const StreamCapability& cap) {
  return {cap.MinCroppingSize.cx, cap.MinCroppingSize.cy};
}

// "RGB24" for 0, "Y100", "Y120", "Y160", "Y411", "Y422", "Y444", "Y800"; "" for other codes.
const char* FormatNameOf(uint32_t biCompression);
// First character in the lowest byte.
constexpr uint32_t FourCC(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 |
         uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
}

struct IidcMode {
  uint32_t nFormat;
  uint32_t nMode;
  uint32_t biCompression;
  const char* name;  // "NULL" for the unused mode 7 of format 0
  int32_t nWidth;
  int32_t nHeight;
};
// The fixed formats 0..2, modes 0..7 each.
extern const IidcMode IidcModeTable[24];
// The row of (format, mode), or null outside the table.
const IidcMode* FindIidcMode(uint32_t format, uint32_t mode);
// The first row with this code and width (the height is not compared), or null.
const IidcMode* FindIidcModeByCode(uint32_t biCompression, int32_t biWidth);

// Indexed by the IIDC frame-rate number.
extern const char* const IidcRateNames[8];
// Index of the name equal to label, 0 when none is.
uint32_t RateNumberOf(const std::string& label);

// Saved capabilities, in capability order; Add refuses (false) once 30 are kept.
class CapabilityTable {
 public:
  bool Add(StreamCapability cap);  // fills in the name
  void Clear() { caps_.clear(); }
  const std::vector<StreamCapability>& Entries() const { return caps_; }
  const StreamCapability* At(int position) const;

 private:
  std::vector<StreamCapability> caps_;
};

struct FormatList {
  std::vector<std::string> names;  // first appearance order, at most 7
  int nSelection = 0;              // the name of the current media type's code, else 0
};
FormatList BuildFormatList(const CapabilityTable& table, uint32_t currentCompression);

struct ResolutionEntry {
  std::string label;  // "%dX%d", or "format7(%dX%d)" of MaxOutputSize
  int nCapability;    // position in the capability table
  bool bFormat7;
};
// Capabilities named formatName, in table order, at most 10.
std::vector<ResolutionEntry> BuildResolutionList(const CapabilityTable& table,
                                                 const std::string& formatName);

struct RateEntry {
  std::string label;  // "%.3f"
  int nCapability;
};
// From the slowest rate, doubling while strictly below the top rate, at most 10 entries; in
// single precision as the camera's rates have always been listed. A capability without a
// positive maximum interval has no rate to offer (empty list).
std::vector<RateEntry> BuildRateList(const StreamCapability& cap, int nCapability);
// AvgTimePerFrame for a rate label: 10^7 / its value, truncated; 0 for a non-positive rate.
int64_t FrameIntervalOfRate(const std::string& label);
// The entry whose label is the rate of avgTimePerFrame, 0 when none is.
int PreselectedRate(const std::vector<RateEntry>& rates, int64_t avgTimePerFrame);

// Position of the entry labelled label, or 0 so that a selection always stays valid.
int IndexOfLabel(const std::vector<std::string>& labels, const std::string& label);
int IndexOfLabel(const std::vector<ResolutionEntry>& entries, const std::string& label);
int IndexOfLabel(const std::vector<RateEntry>& entries, const std::string& label);

// The page's selection as the camera's current rate, mode and format registers need it.
struct FormatSelection {
  const StreamCapability* cap = nullptr;  // of the selected resolution
  bool bFormat7 = false;
  std::string formatName;
  std::string resolutionLabel;
  std::string rateLabel;
};
// Writes 0xF0F00600 = rate << 29, 0xF0F00604 = mode word, 0xF0F00608 = format << 29, in this
// order. (For Format_7 the page applies the Format_7 parameters first.)
void WriteFormatRegisters(RegisterBus& bus, const FormatSelection& selection);

// The camera's current format as the three lists label it.
struct CameraFormat {
  bool bFormat7 = false;
  iidc::Format7Selector selector{0, 0};  // Format_7 only
  std::string formatName;                // empty when the camera's numbers name no format
  std::string resolutionLabel;           // empty likewise
  std::string rateLabel;                 // empty for Format_7
};
CameraFormat ReadCameraFormat(RegisterBus& bus);

// Highest user memory channel (0: none), and the labels "Ch 0" ... "Ch n".
uint32_t MemoryChannelCount(RegisterBus& bus);
std::vector<std::string> MemoryChannelLabels(uint32_t highest);
// Channel 0 cannot be loaded or saved: the message comes back and nothing is written.
const char* LoadMemoryChannel(RegisterBus& bus, uint32_t channel);
const char* SaveMemoryChannel(RegisterBus& bus, uint32_t channel);

}  // namespace campages
