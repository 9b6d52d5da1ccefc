// Gains and the one-push white balance of the Bayer path.
#pragma once

#include <cstdint>

#include "converter.h"

namespace tarvik {

// Factors reach the gain step only inside this range; the settings themselves are kept.
constexpr int32_t kMaxGainFactor = 32767;

// g = floor(s * 1024 / 100), exact (setting in hundredths -> factor in 1/1024).
int32_t FactorFromSetting(int32_t setting);
// s = trunc(g * 100 / 1024), exact, towards zero.
int32_t SettingFromFactor(int32_t factor);
// Lanes from the least significant: a, c, a, c with a = g & 0x3FF, c = g & 0xFC00.
uint64_t PackGain(int32_t factor);
// The factor a packed word stands for (bits 0..15 of g).
inline int32_t UnpackGain(uint64_t word) {
  return int32_t((word & 0xFFFF) | ((word >> 16) & 0xFFFF));
}
// min(255, (v * g) >> 10); exact for 0 <= g <= 32767.
inline uint8_t ApplyGain(uint32_t v, uint32_t g) {
  uint32_t t = (v * g) >> 10;
  return uint8_t(t > 255 ? 255 : t);
}

// Derives the three factors from the settings (bounded to 0..kMaxGainFactor) and packs the words.
void RefreshGains(ConverterState& state, const FrameSettings& fs);

// Measures the frame just demosaiced (rows DestStride(w) apart) and steps red and blue; writes
// back under csSettings and posts the notices after the lock is released.
void OnePushStep(ConverterState& state, const FrameSettings& fs, const uint8_t* frame);

// Tells the sink that the request ended with these gains, naming the registered client window.
void PostOnePushNotices(ConverterState& state, int32_t red, int32_t green, int32_t blue);

}  // namespace tarvik
