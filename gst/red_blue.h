// Pixels of three bytes with the first and the last exchanged: RGB rows to BGR and back.
#pragma once

#include <cstdint>

namespace tarvik_gst {

inline void CopyExchangingRedAndBlue(const uint8_t* from, uint8_t* to, int32_t pixels) {
  for (int32_t x = 0; x < pixels; ++x, from += 3, to += 3) {
    const uint8_t first = from[0];
    to[0] = from[2];
    to[1] = from[1];
    to[2] = first;
  }
}

}  // namespace tarvik_gst
