// The gains of a demosaic as three lookup tables, shared by every kernel's framing.
#pragma once

#include <cstdint>

#include "white_balance.h"

namespace tarvik {

// ApplyGain of every 8-bit value, per channel, made once per frame.
struct GainTables {
  uint8_t blue[256], green[256], red[256];

  explicit GainTables(const uint16_t gain[3]) {
    for (uint32_t v = 0; v < 256; ++v) {
      blue[v] = ApplyGain(v, gain[0]);
      green[v] = ApplyGain(v, gain[1]);
      red[v] = ApplyGain(v, gain[2]);
    }
  }
};

}  // namespace tarvik
