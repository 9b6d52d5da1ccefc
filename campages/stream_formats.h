// What the stream control page computes beside the lists (iidc/stream_lists.h): the IIDC
// numbers of a selection written to the camera, the camera's current format read back, and the
// user memory channels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "camera_bus.h"
#include "driver_records.h"
#include "iidc_registers.h"
#include "stream_lists.h"

namespace campages {

using iidc::Size;
using iidc::StreamCapability;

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
