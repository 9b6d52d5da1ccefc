#include "white_balance.h"

#include <algorithm>
#include <cstdlib>

#include "frame_layout.h"

namespace tarvik {
namespace {

int32_t SaturateInt32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

int32_t BoundFactor(int32_t g) { return std::clamp<int32_t>(g, 0, kMaxGainFactor); }

}  // namespace

int32_t FactorFromSetting(int32_t setting) {
  const int64_t t = int64_t(setting) * 1024;
  int64_t q = t / 100;
  if (t % 100 != 0 && t < 0) --q;  // round down, also below zero
  return SaturateInt32(q);
}

int32_t SettingFromFactor(int32_t factor) { return int32_t(int64_t(factor) * 100 / 1024); }

GainFactors FactorsFromSettings(int32_t red, int32_t green, int32_t blue) {
  GainFactors f;
  f.blue = BoundFactor(FactorFromSetting(blue));
  f.green = BoundFactor(FactorFromSetting(green));
  f.red = BoundFactor(FactorFromSetting(red));
  return f;
}

ColourAverages AverageColours(const uint8_t* frame, int32_t w, int32_t h) {
  int64_t sumB = 0, sumG = 0, sumR = 0;
  const int64_t stride = DestStride(w);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* p = frame + y * stride;
    for (int32_t x = 0; x < w; ++x, p += 3) {
      sumB += p[0];
      sumG += p[1];
      sumR += p[2];
    }
  }
  const int64_t n = int64_t(w) * h;
  return ColourAverages{sumB / n, sumG / n, sumR / n};
}

bool StepTowardsBalance(const ColourAverages& avg, GainFactors& f) {
  const int64_t dR = avg.green - avg.red, dB = avg.green - avg.blue;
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
    f.blue -= 10;
  } else if (avg.red > avg.green) {
    f.red -= 10;
  } else {
    return true;
  }
  return false;
}

}  // namespace tarvik
