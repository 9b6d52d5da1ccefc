// Gains and the one-push white balance of the Bayer path.
#pragma once

#include <cstdint>

#include "frame_layout.h"

namespace tarvik {

// Factors reach the gain step only inside this range; the settings themselves are kept.
constexpr int32_t kMaxGainFactor = 32767;

// Gain factors in 1/1024.
struct GainFactors {
  int32_t blue = 1024, green = 1024, red = 1024;
};

// g = floor(s * 1024 / 100), exact (setting in hundredths -> factor in 1/1024).
int32_t FactorFromSetting(int32_t setting);
// s = trunc(g * 100 / 1024), exact, towards zero.
int32_t SettingFromFactor(int32_t factor);
// The factors of gain settings in hundredths, bounded to 0..kMaxGainFactor.
GainFactors FactorsFromSettings(int32_t red, int32_t green, int32_t blue);
// min(255, (v * g) >> 10); exact for 0 <= g <= 32767.
inline uint8_t ApplyGain(uint32_t v, uint32_t g) {
  uint32_t t = (v * g) >> 10;
  return uint8_t(t > 255 ? 255 : t);
}

// min(top, (v * g) >> 10) for samples v of up to 16 bits; exact for 0 <= g <= 32767.
inline uint16_t ApplyGain(uint32_t v, uint32_t g, uint32_t top) {
  uint32_t t = (v * g) >> 10;
  return uint16_t(t > top ? top : t);
}

// Byte sums of a demosaiced frame's three channels; the sums of row bands add up.
struct ColourSums {
  int64_t blue = 0, green = 0, red = 0;
  ColourSums& operator+=(const ColourSums& o) {
    blue += o.blue, green += o.green, red += o.red;
    return *this;
  }
};
// The sums over the pixels of rows [begin, end) of a frame of the given width.
ColourSums SumColours(Rows<const uint8_t> frame, int32_t width, int32_t begin, int32_t end);

// Truncated averages of pixels > 0 pixels with these sums.
struct ColourAverages {
  int64_t blue, green, red;
};
ColourAverages AverageColours(const ColourSums& sums, int64_t pixels);

// One step of the one-push white balance: moves red and blue towards green (20 while either
// is more than one away, else 10 down for the one above green). True, with nothing moved, once
// the frame is balanced.
bool StepTowardsBalance(const ColourAverages& average, GainFactors& factors);

}  // namespace tarvik
