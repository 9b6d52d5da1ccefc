// What a Format_7 region costs on a 1394 bus: one packet per 125 us cycle (8000 a second), so
// a frame takes ceil(frame bytes / bytes per packet) cycles.
#pragma once

#include <cstdint>

#include "profiles.h"

namespace simcam {

// A Format_7 region and its packet size, as the camera keeps them per mode.
struct Format7Settings {
  int32_t nCoding = 0;
  int32_t nLeft = 0, nTop = 0, nWidth = 0, nHeight = 0;
  int32_t nBytesPerPacket = 0;
};
bool operator==(const Format7Settings& a, const Format7Settings& b);

constexpr int64_t kCyclesPerSecond = 8000;
constexpr int64_t kCycleTime = 10000000 / kCyclesPerSecond;  // 1250 units of 100 ns

// Bytes of one frame of the region in its colour coding; -1 for an unknown coding.
int64_t Format7FrameBytes(const Format7Settings& s);

// The region is not empty, lies on the units and inside the maximum, and the mode offers the
// coding.
bool GeometryFits(const Format7Mode& mode, const Format7Settings& s);

// Largest packet for a frame of this many bytes: the bus's largest, or the whole frame
// raised to the unit when it is smaller.
int32_t MaxBytesPerPacket(const Format7Mode& mode, int64_t frameBytes);

// A multiple of the unit between the unit and the largest packet.
bool PacketSizeFits(const Format7Mode& mode, int64_t frameBytes, int32_t bytesPerPacket);

int64_t PacketsPerFrame(int64_t frameBytes, int32_t bytesPerPacket);
int64_t Format7FrameInterval(int64_t frameBytes, int32_t bytesPerPacket);  // 100 ns units
uint32_t Format7BitRate(int64_t frameBytes, int32_t bytesPerPacket);       // bits per second

// The smallest packet size on the units whose frame takes no longer than the interval,
// within the mode's packet bounds.
int32_t BytesPerPacketFor(const Format7Mode& mode, int64_t frameBytes, int64_t interval);

}  // namespace simcam
