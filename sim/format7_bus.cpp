/*
 * Compares Format_7 regions, gives the bytes of one frame, and checks a region against the limits
 * of a mode.
 */
#include "format7_bus.h"

#include "color_codings.h"
#include "converter.h"

namespace simcam {

bool operator==(const Format7Settings& a, const Format7Settings& b) {
  return a.nCoding == b.nCoding && a.nLeft == b.nLeft && a.nTop == b.nTop && a.nWidth == b.nWidth &&
         a.nHeight == b.nHeight && a.nBytesPerPacket == b.nBytesPerPacket;
}

int64_t Format7FrameBytes(const Format7Settings& s) {
  return tarvik::InputSize(iidc::KindOfColorCoding(s.nCoding), s.nWidth, s.nHeight);
}

bool GeometryFits(const Format7Mode& mode, const Format7Settings& s) {
  auto onUnit = [](int32_t v, int32_t unit) { return v % unit == 0; };
  // The range comes before the shift, which is undefined for a negative count or one beyond the
  // mask's width. Coding 3 needs bit 3 set.
  if (s.nCoding < 0 || s.nCoding > 31 || !(mode.dwCodingMask >> s.nCoding & 1)) return false;
  if (s.nWidth <= 0 || s.nHeight <= 0 || s.nLeft < 0 || s.nTop < 0) return false;
  if (!onUnit(s.nWidth, mode.nUnitWidth) || !onUnit(s.nLeft, mode.nUnitWidth) ||
      !onUnit(s.nHeight, mode.nUnitHeight) || !onUnit(s.nTop, mode.nUnitHeight))
    return false;
  // Added in 64 bits, so a huge offset cannot overflow.
  return int64_t(s.nLeft) + s.nWidth <= mode.nMaxWidth &&
         int64_t(s.nTop) + s.nHeight <= mode.nMaxHeight;
}

}  // namespace simcam
