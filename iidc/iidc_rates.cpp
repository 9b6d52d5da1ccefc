/*
 * Converts between rate numbers, fractions, 100 ns intervals, millihertz and text. Rate numbers
 * are matched in integers through RateNumerator over kRateDenominator, so those comparisons are
 * exact; only NearestRate accepts values in between, bounded by RateInterval of the fastest and
 * slowest rates in the mask.
 */
#include "iidc_rates.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace iidc {

int32_t RateOfFraction(int64_t num, int64_t den) {
  // Cross-multiplied, so the fraction need not be reduced: 60/2 gives 60 * 8 = 2 * 240, rate 4.
  for (int32_t r = 0; r < kRateCount; ++r)
    if (num * kRateDenominator == den * RateNumerator(r)) return r;
  return -1;
}

int64_t RateInterval(int32_t rate, bool roundUp) {
  // 10^7 / (15 * 2^r / 8)
  const int64_t num = int64_t(10000000) * kRateDenominator, den = RateNumerator(rate);
  // Rate 4 is 80000000 / 240: 333333 truncated, 333334 rounded up.
  return roundUp ? (num + den - 1) / den : num / den;
}

int32_t NearestRate(uint32_t rateMask, int64_t interval, bool roundUp) {
  int32_t fastest = -1, slowest = -1;
  for (int32_t r = 0; r < 32; ++r) {
    if (!(rateMask >> r & 1)) continue;
    if (slowest < 0) slowest = r;
    fastest = r;
  }
  // The empty-mask test has to come before the RateInterval calls, which would otherwise shift by
  // -1.
  if (interval <= 0 || fastest < 0 || interval * 100 < RateInterval(fastest, roundUp) * 99 ||
      interval * 100 > RateInterval(slowest, roundUp) * 101)
    return -1;
  // |10^7 / interval - 15 * 2^r / 8| times 8 * interval, the same factor for every r.
  int32_t best = -1;
  int64_t bestDistance = 0;
  for (int32_t r = slowest; r <= fastest; ++r) {
    if (!(rateMask >> r & 1)) continue;
    const int64_t distance =
        std::llabs(int64_t(10000000) * kRateDenominator - RateNumerator(r) * interval);
    // Rates run from slow to fast, so <= hands a tie to the faster one.
    if (best < 0 || distance <= bestDistance) {
      best = r;
      bestDistance = distance;
    }
  }
  return best;
}

int64_t MillihertzOf(double framesPerSecond) { return std::llrint(framesPerSecond * 1000.0); }

int64_t IidcRateMillihertz(uint32_t rateNumber) {
  return RateNumerator(int32_t(rateNumber)) * 1000 / kRateDenominator;
}

uint32_t IidcRateNumberOf(int64_t millihertz) {
  // Each of these rates is exactly 1875 * 2^n millihertz, so equality finds it: 30000 gives 4.
  for (uint32_t n = 0; n < uint32_t(kRateCount); ++n)
    if (IidcRateMillihertz(n) == millihertz) return n;
  return 0;
}

std::string FormatRate(double framesPerSecond) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", framesPerSecond);
  return text;
}

}  // namespace iidc
