// What a Format_7 region costs on a 1394 bus: one packet per 125 us cycle (8000 a second), so a
// frame takes ceil(frame bytes / bytes per packet) cycles. Packet sizes are multiples of the
// mode's unit, up to the bus's largest packet.
#pragma once

#include <cstdint>

namespace iidc {

constexpr int64_t kCyclesPerSecond = 8000;
constexpr int64_t kCycleTime = 10000000 / kCyclesPerSecond;  // 1250 units of 100 ns

// A mode's packet bounds: the unit every packet size is a multiple of, and the bus's largest.
struct PacketBounds {
  int32_t unitBytes;
  int32_t busMaxBytes;
};

// Largest packet for a frame of this many bytes: the bus's largest, or the whole frame raised to
// the unit when it is smaller.
int32_t MaxBytesPerPacket(PacketBounds bounds, int64_t frameBytes);
// A multiple of the unit between the unit and the largest packet.
bool PacketSizeFits(PacketBounds bounds, int64_t frameBytes, int32_t bytesPerPacket);
// The smallest packet size on the units whose frame takes no longer than the interval, within
// the packet bounds.
int32_t BytesPerPacketFor(PacketBounds bounds, int64_t frameBytes, int64_t interval);

int64_t PacketsPerFrame(int64_t frameBytes, int32_t bytesPerPacket);
int64_t Format7FrameInterval(int64_t frameBytes, int32_t bytesPerPacket);  // 100 ns units
uint32_t Format7BitRate(int64_t frameBytes, int32_t bytesPerPacket);       // bits per second

}  // namespace iidc
