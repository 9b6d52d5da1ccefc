/*
 * Works out packet sizes and timing for a Format_7 region in whole-number arithmetic, without
 * state. BytesPerPacketFor turns a wanted interval into a size under the MaxBytesPerPacket cap
 * that PacketSizeFits also checks, while the interval and bit rate of a chosen size both follow
 * from PacketsPerFrame.
 */
#include "format7_packets.h"

#include <algorithm>

namespace iidc {

int32_t MaxBytesPerPacket(PacketBounds bounds, int64_t frameBytes) {
  const int64_t unit = bounds.unitBytes;
  // An empty frame counts as one byte, so this is at least one unit. With unit 4, 10 bytes give 13
  // / 4 * 4 = 12.
  const int64_t whole = (std::max<int64_t>(frameBytes, 1) + unit - 1) / unit * unit;
  return int32_t(std::min<int64_t>(bounds.busMaxBytes, whole));
}

bool PacketSizeFits(PacketBounds bounds, int64_t frameBytes, int32_t bytesPerPacket) {
  return bytesPerPacket >= bounds.unitBytes && bytesPerPacket % bounds.unitBytes == 0 &&
         bytesPerPacket <= MaxBytesPerPacket(bounds, frameBytes);
}

int32_t BytesPerPacketFor(PacketBounds bounds, int64_t frameBytes, int64_t interval) {
  // Rounded down to whole cycles: 333333 / 1250 gives 266 packets. Less than one cycle counts as
  // one, which keeps the divisor below from being zero.
  const int64_t packets = std::max<int64_t>(interval / kCycleTime, 1);
  const int64_t unit = bounds.unitBytes;
  const int64_t wanted = (frameBytes + packets - 1) / packets;
  const int64_t onUnit = (wanted + unit - 1) / unit * unit;
  return int32_t(std::clamp<int64_t>(onUnit, unit, MaxBytesPerPacket(bounds, frameBytes)));
}

int64_t PacketsPerFrame(int64_t frameBytes, int32_t bytesPerPacket) {
  return bytesPerPacket > 0 ? (frameBytes + bytesPerPacket - 1) / bytesPerPacket : 0;
}

int64_t Format7FrameInterval(int64_t frameBytes, int32_t bytesPerPacket) {
  return PacketsPerFrame(frameBytes, bytesPerPacket) * kCycleTime;
}

uint32_t Format7BitRate(int64_t frameBytes, int32_t bytesPerPacket) {
  const int64_t packets = PacketsPerFrame(frameBytes, bytesPerPacket);
  return packets > 0 ? uint32_t(frameBytes * 8 * kCyclesPerSecond / packets) : 0;
}

}  // namespace iidc
