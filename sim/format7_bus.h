// A Format_7 region of the simulated camera and what it costs on the bus (the arithmetic is
// iidc/format7_packets.h, over the mode's packet bounds).
#pragma once

#include <cstdint>

#include "format7_packets.h"
#include "profiles.h"

namespace simcam {

// A Format_7 region and its packet size, as the camera keeps them per mode.
struct Format7Settings {
  int32_t nCoding = 0;
  int32_t nLeft = 0, nTop = 0, nWidth = 0, nHeight = 0;
  int32_t nBytesPerPacket = 0;
};
bool operator==(const Format7Settings& a, const Format7Settings& b);

using iidc::Format7BitRate;
using iidc::Format7FrameInterval;
using iidc::kCyclesPerSecond;
using iidc::kCycleTime;
using iidc::PacketsPerFrame;

// Bytes of one frame of the region in its colour coding; -1 for an unknown coding.
int64_t Format7FrameBytes(const Format7Settings& s);

// The region is not empty, lies on the units and inside the maximum, and the mode offers the
// coding.
bool GeometryFits(const Format7Mode& mode, const Format7Settings& s);

// The packet arithmetic of iidc/format7_packets.h over the mode's bounds.
inline iidc::PacketBounds BoundsOf(const Format7Mode& mode) {
  return {mode.nUnitBytes, mode.nBusMaxBytes};
}
inline int32_t MaxBytesPerPacket(const Format7Mode& mode, int64_t frameBytes) {
  return iidc::MaxBytesPerPacket(BoundsOf(mode), frameBytes);
}
inline bool PacketSizeFits(const Format7Mode& mode, int64_t frameBytes, int32_t bytesPerPacket) {
  return iidc::PacketSizeFits(BoundsOf(mode), frameBytes, bytesPerPacket);
}
inline int32_t BytesPerPacketFor(const Format7Mode& mode, int64_t frameBytes, int64_t interval) {
  return iidc::BytesPerPacketFor(BoundsOf(mode), frameBytes, interval);
}

}  // namespace simcam
