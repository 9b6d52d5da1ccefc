/*
 * Finds the camera capability and frame interval that fit a wish for format, size and rate, and
 * fills the lists a user picks from. A FormatChoice holds a position in the capability table; a
 * FormatRequest describes the same thing by its properties. FindChoice meets a request exactly or
 * explains why not, and ClosestChoice gives up parts of it until something fits. A pick of format
 * or size turns the present choice into a request, changes it and goes through ClosestChoice, so
 * what still fits is kept.
 */
#include "formats.h"

#include "iidc_rates.h"

namespace viewer {
namespace {

using iidc::StreamCapability;

// Zero leaves a dimension open, each on its own: width 640 with height 0 takes any height.
bool SameSize(const StreamCapability& cap, const FormatRequest& r) {
  return (r.width == 0 || WidthOf(cap) == r.width) && (r.height == 0 || HeightOf(cap) == r.height);
}

bool Matches(const StreamCapability& cap, const FormatRequest& r) {
  return (r.format.empty() || cap.name == r.format) && SameSize(cap, r) &&
         (!r.format7 || iidc::IsFormat7(cap) == *r.format7);
}

template <class Entry>
std::string Joined(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& e : entries) text += (text.empty() ? "" : ", ") + e.label;
  return text;
}

// The position of the first capability matching r, fixed modes before Format_7; -1 for none.
int FirstMatch(const CapabilityTable& table, const FormatRequest& r) {
  const std::vector<StreamCapability>& caps = table.Entries();
  // Two passes over the table: if entry 0 is a Format_7 mode and entry 3 a fixed one, and both
  // match, the result is 3.
  for (bool format7 : {false, true}) {
    for (size_t i = 0; i < caps.size(); ++i)
      if (iidc::IsFormat7(caps[i]) == format7 && Matches(caps[i], r)) return int(i);
  }
  return -1;
}

}  // namespace

// A position the table does not have gives an empty request, which matches any capability. The
// interval is in 100 ns units, so 666666 gives about 15.000015 frames per second, and 0 leaves the
// rate open.
FormatRequest RequestOf(const CapabilityTable& table, const FormatChoice& choice) {
  FormatRequest r;
  const StreamCapability* cap = table.At(choice.capability);
  if (!cap) return r;
  r.format = cap->name;
  r.width = WidthOf(*cap);
  r.height = HeightOf(*cap);
  r.format7 = iidc::IsFormat7(*cap);
  r.rate = choice.interval > 0 ? 1e7 / double(choice.interval) : 0;
  return r;
}

bool FindChoice(const CapabilityTable& table, const FormatRequest& request, FormatChoice* choice,
                std::string* error) {
  if (table.Entries().empty()) {
    *error = "the camera lists no formats";
    return false;
  }
  // Searched by name alone first, so that a missing format and a missing size get different
  // messages. An empty name matches the first capability found, as the table is not empty here.
  FormatRequest byName;
  byName.format = request.format;
  const int named = FirstMatch(table, byName);
  if (named < 0) {
    *error = "the camera offers no " + request.format + " format (it offers " +
             Joined(iidc::BuildFormatList(table, 0).entries) + ")";
    return false;
  }
  const int position = FirstMatch(table, request);
  if (position < 0) {
    const uint32_t format = iidc::FormatOf(table.At(named)->biCompression);
    // Sizes written as the user writes them (640x480), not as the list labels them.
    std::string sizes;
    for (const iidc::ResolutionEntry& e : iidc::BuildResolutionList(table, format))
      sizes += (sizes.empty() ? "" : ", ") + std::to_string(e.size.cx) + "x" +
               std::to_string(e.size.cy) + (e.format7 ? " (Format_7)" : "");
    *error = "the camera offers " + request.format + " in " + sizes + ", not " +
             std::to_string(request.width) + "x" + std::to_string(request.height);
    return false;
  }
  // An interval of 0 means that no rate was chosen; below, it also shows that no listed rate
  // matched.
  FormatChoice found{position, 0};
  if (request.rate > 0) {
    const std::vector<iidc::RateEntry> rates = iidc::BuildRateList(*table.At(position), position);
    // Compared as whole millihertz, since a rate worked back from an interval, such as 15.000015,
    // would not equal 15 as a double.
    const int64_t wanted = iidc::MillihertzOf(request.rate);
    for (const iidc::RateEntry& e : rates)
      if (e.millihertz == wanted) found.interval = iidc::FrameIntervalOf(e.millihertz);
    if (found.interval == 0) {
      const StreamCapability& cap = *table.At(position);
      *error = "the camera offers " + cap.name + " " + std::to_string(WidthOf(cap)) + "x" +
               std::to_string(HeightOf(cap)) + " at " + Joined(rates) + " frames per second, not " +
               iidc::FormatRate(double(wanted) / 1000.0);
      return false;
    }
  }
  *choice = found;
  return true;
}

// Gives up the rate first, then size and Format_7 together, and the format last. If Y800 640x480
// exists but not at 60 frames per second, that mode is returned with interval 0. The last resort
// is entry 0, or position -1 for an empty table. FindChoice writes choice only on success, so
// failed tries leave nothing behind.
FormatChoice ClosestChoice(const CapabilityTable& table, const FormatRequest& request) {
  FormatChoice choice;
  std::string ignored;
  if (FindChoice(table, request, &choice, &ignored)) return choice;
  FormatRequest r = request;
  r.rate = 0;
  if (FindChoice(table, r, &choice, &ignored)) return choice;
  r.width = r.height = 0;
  r.format7.reset();
  if (FindChoice(table, r, &choice, &ignored)) return choice;
  return FormatChoice{table.Entries().empty() ? -1 : 0, 0};
}

FormatLists ListsFor(const CapabilityTable& table, const FormatChoice& choice,
                     int64_t avgTimePerFrame) {
  FormatLists lists;
  const StreamCapability* cap = table.At(choice.capability);
  const iidc::FormatList formats = iidc::BuildFormatList(table, cap ? cap->biCompression : 0);
  lists.formats = formats.entries;
  // Without a present capability only the formats are listed, with no selection taken over.
  if (!cap) return lists;
  lists.format = formats.selection;
  lists.sizes = iidc::BuildResolutionList(table, iidc::FormatOf(cap->biCompression));
  // Matched by table position and not by dimensions, as a fixed mode and a Format_7 mode can share
  // a size.
  for (size_t i = 0; i < lists.sizes.size(); ++i)
    if (lists.sizes[i].capability == choice.capability) lists.size = int(i);
  lists.rates = iidc::BuildRateList(*cap, choice.capability);
  lists.rate = iidc::PreselectedRate(lists.rates, avgTimePerFrame);
  return lists;
}

FormatChoice ChooseFormat(const CapabilityTable& table, const FormatChoice& present,
                          const iidc::FormatEntry& entry) {
  FormatRequest request = RequestOf(table, present);
  // Left open so that the new format may keep the present size in either kind of mode.
  request.format7.reset();
  for (const StreamCapability& cap : table.Entries()) {
    if (iidc::FormatOf(cap.biCompression) == entry.format) {
      request.format = cap.name;
      break;
    }
  }
  return ClosestChoice(table, request);
}

FormatChoice ChooseSize(const CapabilityTable& table, const FormatChoice& present,
                        const iidc::ResolutionEntry& entry) {
  // Takes format, size and Format_7 from the picked entry; its interval of 0 leaves the rate open
  // until the present one is put in. If the new size lacks that rate, ClosestChoice drops it and
  // keeps the size.
  FormatRequest request = RequestOf(table, {entry.capability, 0});
  request.rate = RequestOf(table, present).rate;
  return ClosestChoice(table, request);
}

// No search is made, so entry must come from the rate list of the present capability.
FormatChoice ChooseRate(const FormatChoice& present, const iidc::RateEntry& entry) {
  return FormatChoice{present.capability, iidc::FrameIntervalOf(entry.millihertz)};
}

}  // namespace viewer
