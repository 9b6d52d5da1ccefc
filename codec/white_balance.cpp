/*
 * Converts gain settings to bounded fixed-point factors and adjusts them from a measured frame.
 * For the adjustment, SumColours totals bands of rows, AverageColours divides the combined sums,
 * and StepTowardsBalance nudges the factors. Green is the reference: its factor stays put while
 * red and blue move.
 */
#include "white_balance.h"

#include <algorithm>
#include <cstdlib>

namespace tarvik {
namespace {

int32_t SaturateInt32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

int32_t BoundFactor(int32_t g) { return std::clamp<int32_t>(g, 0, kMaxGainFactor); }

}  // namespace

int32_t FactorFromSetting(int32_t setting) {
  const int64_t t = int64_t(setting) * 1024;
  int64_t q = t / 100;
  // Division truncates towards zero, so negatives need the correction: -1 gives -1024 / 100 = -10,
  // then -11.
  if (t % 100 != 0 && t < 0) --q;  // round down, also below zero
  return SaturateInt32(q);
}

// A round trip can lose one: 110 becomes factor 1126, which comes back as 109.
int32_t SettingFromFactor(int32_t factor) { return int32_t(int64_t(factor) * 100 / 1024); }

GainFactors FactorsFromSettings(int32_t red, int32_t green, int32_t blue) {
  GainFactors f;
  f.blue = BoundFactor(FactorFromSetting(blue));
  f.green = BoundFactor(FactorFromSetting(green));
  f.red = BoundFactor(FactorFromSetting(red));
  return f;
}

ColourSums SumColours(Rows<const uint8_t> frame, int32_t width, int32_t begin, int32_t end) {
  ColourSums sums;
  for (int32_t y = begin; y < end; ++y) {
    const uint8_t* p = frame[y];
    for (int32_t x = 0; x < width; ++x, p += 3) {
      sums.blue += p[0];
      sums.green += p[1];
      sums.red += p[2];
    }
  }
  return sums;
}

ColourAverages AverageColours(const ColourSums& sums, int64_t pixels) {
  return ColourAverages{sums.blue / pixels, sums.green / pixels, sums.red / pixels};
}

bool StepTowardsBalance(const ColourAverages& avg, GainFactors& f) {
  const int64_t dR = avg.green - avg.red, dB = avg.green - avg.blue;
  // Red and blue step independently here, so one call can move both.
  if (std::llabs(dR) > 1 || std::llabs(dB) > 1) {
    if (dR > 1)
      f.red += 20;
    else if (dR < -1)
      f.red -= 20;
    if (dB > 1)
      f.blue += 20;
    else if (dB < -1)
      f.blue -= 20;
  } else if (avg.blue > avg.green) {
    // Differences are at most one now. Blue goes first, so red waits for a later call; a channel
    // one below green counts as balanced.
    f.blue -= 10;
  } else if (avg.red > avg.green) {
    f.red -= 10;
  } else {
    return true;
  }
  return false;
}

}  // namespace tarvik
