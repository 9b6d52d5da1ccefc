// The IIDC frame rates: rate number r is 1.875 * 2^r = 15 * 2^r / 8 frames per second, r = 0..7.
// The formula, its frame intervals and the labels the lists show, written once.
#pragma once

#include <cstdint>
#include <string>

namespace iidc {

constexpr int32_t kRateCount = 8;
// Frames per second of rate r as the fraction RateNumerator(r) / kRateDenominator.
constexpr int32_t kRateDenominator = 8;
constexpr int64_t RateNumerator(int32_t rate) { return int64_t(15) << rate; }
inline double RateFramesPerSecond(int32_t rate) {
  return double(RateNumerator(rate)) / kRateDenominator;
}

// The rate number of the fraction num/den frames per second; -1 when it is none.
int32_t RateOfFraction(int64_t num, int64_t den);

// Frame interval of rate r in 100 ns units (10^7 / frames per second), truncated or rounded up.
int64_t RateInterval(int32_t rate, bool roundUp);

// The rate number of rateMask (bit r: rate r) a capture program's frame interval takes: the
// nearest in frames per second, and of two equally near the faster. An interval up to 1 % beyond
// the fastest or the slowest rate's counts as that rate (programs round intervals their own
// way); -1 for one further out, or for none (interval <= 0, no rates).
int32_t NearestRate(uint32_t rateMask, int64_t interval, bool roundUp);

// Frame rates in thousandths of a frame per second (millihertz), as the rate lists show them.
int64_t MillihertzOf(double framesPerSecond);
int64_t IidcRateMillihertz(uint32_t rateNumber);
// The IIDC rate number of a rate, 0 when it is none of them.
uint32_t IidcRateNumberOf(int64_t millihertz);

// A rate as the lists and messages show it: "%.3f" ("1.875", "30.000").
std::string FormatRate(double framesPerSecond);

}  // namespace iidc
