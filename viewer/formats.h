// The camera's formats as the viewer offers them: the capture pin's capabilities in the three
// lists of the stream page (format, size, rate; the same labels), and the capability and frame
// interval that a request (command line, last session, a list selection) stands for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stream_lists.h"

namespace viewer {

using iidc::CapabilityTable;

// What the viewer asks the camera for.
struct FormatChoice {
  int capability = -1;   // position in the capability table
  int64_t interval = 0;  // frame interval (100 ns) of the chosen rate; 0: the format's own
};

// A format by its values: a name the lists show ("Y800"), a size, a rate. Empty or 0 fields
// take anything; format7 (when set) tells a Format_7 mode from a fixed one of the same size.
struct FormatRequest {
  std::string format;
  int32_t width = 0;
  int32_t height = 0;
  double rate = 0;
  std::optional<bool> format7;
};

// The size a capability streams as the lists name it (MaxOutputSize).
inline int32_t WidthOf(const iidc::StreamCapability& cap) { return cap.MaxOutputSize.cx; }
inline int32_t HeightOf(const iidc::StreamCapability& cap) { return cap.MaxOutputSize.cy; }

// The request that gives back this choice (the rate of its interval, 0 when it has none).
FormatRequest RequestOf(const CapabilityTable& table, const FormatChoice& choice);

// The capability and interval of a request. False with *error saying what the camera offers
// instead ("the camera offers no Y999 format (it offers Y800, Y422)") when nothing matches.
// A fixed mode is preferred to a Format_7 mode of the same size.
bool FindChoice(const CapabilityTable& table, const FormatRequest& request, FormatChoice* choice,
                std::string* error);

// The nearest the camera offers: the request, else its format and size at the format's own
// rate, else the format's first size, else the first capability. -1 for an empty table.
FormatChoice ClosestChoice(const CapabilityTable& table, const FormatRequest& request);

// The three lists, with the entries of the choice selected; its rate is the rate streamed
// (avgTimePerFrame of the connection, or of the capability's format block).
struct FormatLists {
  std::vector<iidc::FormatEntry> formats;
  int format = 0;
  std::vector<iidc::ResolutionEntry> sizes;
  int size = 0;
  std::vector<iidc::RateEntry> rates;
  int rate = 0;
};
FormatLists ListsFor(const CapabilityTable& table, const FormatChoice& choice,
                     int64_t avgTimePerFrame);

// What an entry chosen in the lists asks for, from the present choice: another format keeps
// the size and rate where it has them, another size keeps the rate where it has it.
FormatChoice ChooseFormat(const CapabilityTable& table, const FormatChoice& present,
                          const iidc::FormatEntry& entry);
FormatChoice ChooseSize(const CapabilityTable& table, const FormatChoice& present,
                        const iidc::ResolutionEntry& entry);
FormatChoice ChooseRate(const FormatChoice& present, const iidc::RateEntry& entry);

}  // namespace viewer
