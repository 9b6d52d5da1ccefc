/*
 * Turns a table of stream capabilities into the format, resolution and rate lists a user picks
 * from, and finds entries in them again. CapabilityTable is filled first; BuildFormatList groups
 * its entries by FormatOf, BuildResolutionList takes one of those formats, and BuildRateList takes
 * a single capability. Resolution and rate entries carry a capability number, so a choice leads
 * back to the table. The Find functions compare the stored values, not the labels, and fall back
 * to entry 0.
 */
#include "stream_lists.h"

#include <cmath>
#include <cstdio>

#include "pixel_kinds.h"

namespace iidc {

namespace {

const char kFormat7Label[] = "format7";

std::string SizeLabel(int32_t width, int32_t height) {
  char text[64];
  std::snprintf(text, sizeof text, "%dX%d", int(width), int(height));
  return text;
}

std::string Format7Label(int32_t width, int32_t height) {
  // The inner parentheses make a std::string first; without them the leftmost + would have two
  // plain character arrays to add, which does not compile.
  return kFormat7Label + ("(" + SizeLabel(width, height) + ")");
}

}  // namespace

const char* FormatNameOf(uint32_t biCompression) {
  if (const tarvik::PixelKind* k = tarvik::PixelKindOfFourcc(biCompression)) return k->name;
  // 10- and 12-bit mono, which cameras offer though the filter takes neither.
  if (biCompression == tarvik::FourCC("Y100")) return "Y100";
  if (biCompression == tarvik::FourCC("Y120")) return "Y120";
  return "";
}

uint32_t FormatOf(uint32_t biCompression) {
  // An empty name marks an unknown code, so all such codes fall together into one format.
  return *FormatNameOf(biCompression) ? biCompression : kUnnamedFormat;
}

namespace {

IidcMode Mode(uint32_t format, uint32_t mode, tarvik::InputKind kind, int32_t width,
              int32_t height) {
  // The result is dereferenced unchecked, so a kind used in the table below must be one
  // FindPixelKind knows.
  const tarvik::PixelKind& k = *tarvik::FindPixelKind(kind);
  return {format, mode, k.fourcc, k.name, width, height};
}

// The table below names the kinds by their short names (kY800); this file only.
using namespace tarvik;

}  // namespace

const IidcMode IidcModeTable[24] = {
    Mode(0, 0, kY444, 160, 120),   Mode(0, 1, kY422, 320, 240),   Mode(0, 2, kY411, 640, 480),
    Mode(0, 3, kY422, 640, 480),   Mode(0, 4, kRGB24, 640, 480),  Mode(0, 5, kY800, 640, 480),
    Mode(0, 6, kY160, 640, 480),   {0, 7, 0, "NULL", 0, 0},       Mode(1, 0, kY422, 800, 600),
    Mode(1, 1, kRGB24, 800, 600),  Mode(1, 2, kY800, 800, 600),   Mode(1, 3, kY422, 1024, 768),
    Mode(1, 4, kRGB24, 1024, 768), Mode(1, 5, kY800, 1024, 768),  Mode(1, 6, kY160, 800, 600),
    Mode(1, 7, kY160, 1024, 768),  Mode(2, 0, kY422, 1280, 960),  Mode(2, 1, kRGB24, 1280, 960),
    Mode(2, 2, kY800, 1280, 960),  Mode(2, 3, kY422, 1600, 1200), Mode(2, 4, kRGB24, 1600, 1200),
    Mode(2, 5, kY800, 1600, 1200), Mode(2, 6, kY160, 1280, 960),  Mode(2, 7, kY160, 1600, 1200),
};

const IidcMode* FindIidcMode(uint32_t format, uint32_t mode) {
  for (const IidcMode& row : IidcModeTable)
    if (row.format == format && row.mode == mode) return &row;
  return nullptr;
}

// Code 0 with width 0 matches the "NULL" row, so a caller with an unset width can get a row that
// has no size.
const IidcMode* FindIidcModeByCode(uint32_t biCompression, int32_t biWidth) {
  for (const IidcMode& row : IidcModeTable)
    if (row.biCompression == biCompression && row.width == biWidth) return &row;
  return nullptr;
}

bool CapabilityTable::Add(StreamCapability cap) {
  if (m_caps.size() >= kMaxCapabilities) return false;
  // Derived from the code here, replacing whatever name the caller passed in.
  cap.name = FormatNameOf(cap.biCompression);
  m_caps.push_back(std::move(cap));
  return true;
}

const StreamCapability* CapabilityTable::At(int position) const {
  // The negative test comes first because the cast to size_t would turn -1 into a huge number.
  if (position < 0 || size_t(position) >= m_caps.size()) return nullptr;
  return &m_caps[size_t(position)];
}

FormatList BuildFormatList(const CapabilityTable& table, uint32_t currentCompression) {
  FormatList list;
  for (const StreamCapability& cap : table.Entries()) {
    const uint32_t format = FormatOf(cap.biCompression);
    bool known = false;
    for (const FormatEntry& e : list.entries) known = known || e.format == format;
    if (known || list.entries.size() >= kMaxFormats) continue;
    // Must run before push_back, while the size still equals the index the new entry will get. A
    // current code that no added entry matches leaves the selection at 0.
    if (cap.biCompression == currentCompression) list.selection = int(list.entries.size());
    list.entries.push_back({cap.name, format});
  }
  return list;
}

std::vector<ResolutionEntry> BuildResolutionList(const CapabilityTable& table, uint32_t format) {
  std::vector<ResolutionEntry> list;
  const std::vector<StreamCapability>& caps = table.Entries();
  for (size_t i = 0; i < caps.size() && list.size() < kMaxResolutions; ++i) {
    const StreamCapability& cap = caps[i];
    if (FormatOf(cap.biCompression) != format) continue;
    const bool f7 = IsFormat7(cap);
    const Size& out = cap.MaxOutputSize;
    // The number stored is the position in the whole table, not in this filtered list, so it can
    // be passed to CapabilityTable::At.
    list.push_back(
        {f7 ? Format7Label(out.cx, out.cy) : SizeLabel(out.cx, out.cy), int(i), f7, out});
  }
  return list;
}

namespace {

RateEntry RateEntryOf(float framesPerSecond, int capability) {
  const int64_t millihertz = MillihertzOf(framesPerSecond);
  // The label shows exactly the value the entry stands for.
  return {FormatRate(double(millihertz) / 1000.0), capability, millihertz};
}

}  // namespace

std::vector<RateEntry> BuildRateList(const StreamCapability& cap, int capability) {
  std::vector<RateEntry> list;
  if (cap.MaxFrameInterval <= 0) return list;
  // 1e10 / interval * 0.001 is 10^7 / interval, in frames per second; the longest interval gives
  // the slowest rate.
  const float rate0 = 1e10f / float(cap.MaxFrameInterval) * 0.001f;
  // A capability without a positive minimum interval has no top rate.
  const float rateTop =
      cap.MinFrameInterval > 0 ? 1e10f / float(cap.MinFrameInterval) * 0.001f : INFINITY;
  float rate = rate0;
  // The slowest rate is listed without comparing it to the top rate, so a positive maximum
  // interval gives at least one entry.
  list.push_back(RateEntryOf(rate, capability));
  // Intervals from 10000000 down to 1500000 list 1, 2 and 4 frames per second: 8 is not below the
  // top rate of 6.667. With an infinite top rate, only kMaxRates ends the loop.
  while (list.size() < kMaxRates) {
    rate = rate * 2.0f;
    if (!(rate < rateTop)) break;
    list.push_back(RateEntryOf(rate, capability));
  }
  return list;
}

int64_t FrameIntervalOf(int64_t millihertz) {
  // 10^10 because the rate is in thousandths: 30000 gives 333333.
  return millihertz > 0 ? int64_t(10000000000) / millihertz : 0;
}

int PreselectedRate(const std::vector<RateEntry>& rates, int64_t avgTimePerFrame) {
  if (avgTimePerFrame <= 0) return 0;
  // Rounding to millihertz absorbs the truncation in FrameIntervalOf: 333333 is 30.00003 frames
  // per second, which becomes 30000 again.
  return FindRate(rates, MillihertzOf(1e7 / double(avgTimePerFrame)));
}

int FindFormat(const FormatList& list, std::optional<uint32_t> format) {
  // Without a format to look for, the loop ends at once and the first entry is chosen.
  for (size_t i = 0; format && i < list.entries.size(); ++i)
    if (list.entries[i].format == *format) return int(i);
  return 0;
}

int FindResolution(const std::vector<ResolutionEntry>& entries, bool format7,
                   std::optional<Size> size) {
  // The format7 flag is compared too, since a fixed mode and a Format_7 capability can have the
  // same size.
  for (size_t i = 0; size && i < entries.size(); ++i)
    if (entries[i].format7 == format7 && entries[i].size == *size) return int(i);
  return 0;
}

int FindRate(const std::vector<RateEntry>& entries, int64_t millihertz) {
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].millihertz == millihertz) return int(i);
  return 0;
}

}  // namespace iidc
