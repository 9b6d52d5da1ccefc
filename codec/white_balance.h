// Gains and the one-push white balance of the Bayer path.
#pragma once

#include <cstdint>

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

// Truncated averages of a demosaiced w x h frame (rows DestStride(w) apart), w * h > 0.
struct ColourAverages {
  int64_t blue, green, red;
};
ColourAverages AverageColours(const uint8_t* frame, int32_t width, int32_t height);

// One step of the one-push white balance: moves red and blue towards green (20 while either
// is more than one away, else 10 down for the one above green). True, with nothing moved, once
// the frame is balanced.
bool StepTowardsBalance(const ColourAverages& average, GainFactors& factors);

}  // namespace tarvik
