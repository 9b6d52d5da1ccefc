// The camera's formats as the stream page and the viewer list them: the capability table a
// capture pin describes, the IIDC modes of the fixed formats, and the three lists (format,
// resolution, rate) with their labels. No platform header: the Windows records come in as
// templates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver_records.h"
#include "iidc_rates.h"

namespace iidc {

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
inline Format7Selector SelectorOf(const StreamCapability& cap) {
  return {cap.MinCroppingSize.cx, cap.MinCroppingSize.cy};
}

// "RGB24" for 0, "Y100", "Y120", "Y160", "Y411", "Y422", "Y444", "Y800"; "" for other codes.
const char* FormatNameOf(uint32_t biCompression);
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

}  // namespace iidc
