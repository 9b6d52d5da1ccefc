/*
 * Works out whether an image area and packet size suit a camera mode, and how long a frame takes
 * at one packet per bus cycle. Frame bytes come from the settings, packets from the frame bytes,
 * and interval and bit rate from the packets. The functions keep no state, and the mode's units
 * must be above zero because they are divisors.
 */
#include "format7_bus.h"

#include <algorithm>

#include "converter.h"

namespace simcam {

bool operator==(const Format7Settings& a, const Format7Settings& b) {
  return a.nCoding == b.nCoding && a.nLeft == b.nLeft && a.nTop == b.nTop && a.nWidth == b.nWidth &&
         a.nHeight == b.nHeight && a.nBytesPerPacket == b.nBytesPerPacket;
}

int64_t Format7FrameBytes(const Format7Settings& s) {
  return tarvik::InputSize(KindOfCoding(s.nCoding), s.nWidth, s.nHeight);
}

bool GeometryFits(const Format7Mode& mode, const Format7Settings& s) {
  auto onUnit = [](int32_t v, int32_t unit) { return v % unit == 0; };
  // The coding is bounded first because it becomes a shift count.
  if (s.nCoding < 0 || s.nCoding > 31 || !(mode.dwCodingMask >> s.nCoding & 1)) return false;
  if (s.nWidth <= 0 || s.nHeight <= 0 || s.nLeft < 0 || s.nTop < 0) return false;
  if (!onUnit(s.nWidth, mode.nUnitWidth) || !onUnit(s.nLeft, mode.nUnitWidth) ||
      !onUnit(s.nHeight, mode.nUnitHeight) || !onUnit(s.nTop, mode.nUnitHeight))
    return false;
  // Widened to 64 bits so that a large offset plus size cannot overflow.
  return int64_t(s.nLeft) + s.nWidth <= mode.nMaxWidth &&
         int64_t(s.nTop) + s.nHeight <= mode.nMaxHeight;
}

int32_t MaxBytesPerPacket(const Format7Mode& mode, int64_t frameBytes) {
  const int64_t unit = mode.nUnitBytes;
  // Rounds up to whole units: 1001 bytes in units of 100 allow 1100. An empty frame counts as 1
  // byte and so still gets one unit.
  const int64_t whole = (std::max<int64_t>(frameBytes, 1) + unit - 1) / unit * unit;
  return int32_t(std::min<int64_t>(mode.nBusMaxBytes, whole));
}

bool PacketSizeFits(const Format7Mode& mode, int64_t frameBytes, int32_t bytesPerPacket) {
  return bytesPerPacket >= mode.nUnitBytes && bytesPerPacket % mode.nUnitBytes == 0 &&
         bytesPerPacket <= MaxBytesPerPacket(mode, frameBytes);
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

// Rounds the cycles down and the bytes up to keep within the interval. For 10000 bytes in 4 cycles
// with units of 400, 2500 becomes 2800, which takes 4 packets. A bus limit of 2000 would lower it
// to 2000 and take 5.
int32_t BytesPerPacketFor(const Format7Mode& mode, int64_t frameBytes, int64_t interval) {
  const int64_t packets = std::max<int64_t>(interval / kCycleTime, 1);
  const int64_t unit = mode.nUnitBytes;
  const int64_t wanted = (frameBytes + packets - 1) / packets;
  const int64_t onUnit = (wanted + unit - 1) / unit * unit;
  return int32_t(std::clamp<int64_t>(onUnit, unit, MaxBytesPerPacket(mode, frameBytes)));
}

}  // namespace simcam
