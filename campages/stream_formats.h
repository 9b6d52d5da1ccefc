// What the stream control page computes: the capability table and its three lists (format,
// resolution, rate), the IIDC numbers of a selection, the camera's current format read back,
// and the user memory channels.
#pragma once

#include <cstdint>
#include <optional>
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
  int index = 0;         // the index GetStreamCaps knows it by
  std::string name;      // format name by biCompression, empty for an unknown code
  Size MinCroppingSize;  // for a Format_7 capability: cx = colour coding, cy = mode
  Size MaxCroppingSize;
  Size MaxOutputSize;
  int64_t MinFrameInterval = 0;  // 100 ns units
  int64_t MaxFrameInterval = 0;
  uint32_t biCompression = 0;
  int32_t biWidth = 0;
};

inline bool operator==(const Size& a, const Size& b) { return a.cx == b.cx && a.cy == b.cy; }

// The capability GetStreamCaps(index) describes by its VIDEO_STREAM_CONFIG_CAPS and the video
// header of its format block (templates, so that this header needs no Windows one).
template <class ConfigCaps, class VideoHeader>
StreamCapability CapabilityFrom(int index, const ConfigCaps& caps, const VideoHeader& vih) {
  StreamCapability cap;
  cap.index = index;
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
// The format a code stands for in the lists: each named code is a format of its own; every code
// without a name is the one unnamed format.
constexpr uint32_t kUnnamedFormat = 0xFFFFFFFF;
uint32_t FormatOf(uint32_t biCompression);

struct IidcMode {
  uint32_t format;
  uint32_t mode;
  uint32_t biCompression;
  const char* name;  // "NULL" for the unused mode 7 of format 0, which has no size
  int32_t width;
  int32_t height;
};
// The fixed formats 0..2, modes 0..7 each.
extern const IidcMode IidcModeTable[24];
// The row of (format, mode), or null outside the table.
const IidcMode* FindIidcMode(uint32_t format, uint32_t mode);
// The first row with this code and width (the height is not compared), or null.
const IidcMode* FindIidcModeByCode(uint32_t biCompression, int32_t biWidth);

// Frame rates in thousandths of a frame per second (millihertz), as the rate list shows them
// ("%.3f"). The IIDC rate number n is 1.875 * 2^n frames per second, n = 0..7.
int64_t MillihertzOf(double framesPerSecond);
int64_t IidcRateMillihertz(uint32_t rateNumber);
// The IIDC rate number of a rate, 0 when it is none of them.
uint32_t IidcRateNumberOf(int64_t millihertz);

// Saved capabilities, in capability order; Add refuses (false) once 30 are kept.
class CapabilityTable {
 public:
  bool Add(StreamCapability cap);  // fills in the name
  void Clear() { m_caps.clear(); }
  const std::vector<StreamCapability>& Entries() const { return m_caps; }
  const StreamCapability* At(int position) const;

 private:
  std::vector<StreamCapability> m_caps;
};

// The three lists. Each entry carries what it stands for; its label is only shown.
struct FormatEntry {
  std::string label;  // the format's name
  uint32_t format;    // FormatOf its capabilities' codes
};
struct FormatList {
  std::vector<FormatEntry> entries;  // first appearance order, at most 7
  int selection = 0;                 // the format of the current media type's code, else 0
};
FormatList BuildFormatList(const CapabilityTable& table, uint32_t currentCompression);

struct ResolutionEntry {
  std::string label;  // "%dX%d", or "format7(%dX%d)" of MaxOutputSize
  int capability;     // position in the capability table
  bool format7;
  Size size;  // MaxOutputSize
};
// Capabilities of the format, in table order, at most 10.
std::vector<ResolutionEntry> BuildResolutionList(const CapabilityTable& table, uint32_t format);

struct RateEntry {
  std::string label;  // "%.3f"
  int capability;
  int64_t millihertz;
};
// From the slowest rate, doubling while strictly below the top rate, at most 10 entries; in
// single precision as the camera's rates have always been listed. A capability without a
// positive maximum interval has no rate to offer (empty list).
std::vector<RateEntry> BuildRateList(const StreamCapability& cap, int capability);
// AvgTimePerFrame of a rate: 10^7 / its frames per second, truncated; 0 for a non-positive rate.
int64_t FrameIntervalOf(int64_t millihertz);
// The entry of the rate of avgTimePerFrame, 0 when none is.
int PreselectedRate(const std::vector<RateEntry>& rates, int64_t avgTimePerFrame);

// The entry that stands for this format, size or rate, or 0 so that a selection always stays
// valid.
int FindFormat(const FormatList& list, std::optional<uint32_t> format);
int FindResolution(const std::vector<ResolutionEntry>& entries, bool format7,
                   std::optional<Size> size);
int FindRate(const std::vector<RateEntry>& entries, int64_t millihertz);

// The page's selection as the camera's current rate, mode and format registers need it.
struct FormatSelection {
  const StreamCapability* cap = nullptr;  // of the selected resolution
  bool format7 = false;
  int64_t millihertz = 0;  // of the selected rate; 0: none
};
// Writes 0xF0F00600 = rate << 29, 0xF0F00604 = mode word, 0xF0F00608 = format << 29, in this
// order. (For Format_7 the page applies the Format_7 parameters first.)
void WriteFormatRegisters(RegisterBus& bus, const FormatSelection& selection);

// The camera's current format, as the three lists' entries stand for it.
struct CameraFormat {
  bool format7 = false;
  iidc::Format7Selector selector{0, 0};  // Format_7 only
  std::optional<uint32_t> format;        // none when the camera's numbers name no format
  std::optional<Size> size;              // none likewise
  int64_t millihertz = 0;                // 0 for Format_7
};
CameraFormat ReadCameraFormat(RegisterBus& bus);

// Highest user memory channel (0: none), and the labels "Ch 0" ... "Ch n".
uint32_t MemoryChannelCount(RegisterBus& bus);
std::vector<std::string> MemoryChannelLabels(uint32_t highest);
// Channel 0 cannot be loaded or saved: the message comes back and nothing is written.
const char* LoadMemoryChannel(RegisterBus& bus, uint32_t channel);
const char* SaveMemoryChannel(RegisterBus& bus, uint32_t channel);

}  // namespace campages
