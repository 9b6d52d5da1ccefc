// The IIDC rates: 1.875 * 2^r frames per second, as fractions, intervals, millihertz and labels.
#include "iidc_rates.h"

#include <gtest/gtest.h>

#include "color_codings.h"
#include "format7_packets.h"

namespace {

using namespace iidc;

TEST(IidcRates, EveryRateAsFractionIntervalAndLabel) {
  const struct {
    int32_t rate;
    int64_t num, den;  // frames per second
    int64_t interval, intervalUp;
    const char* label;
  } facts[] = {
      {0, 15, 8, 5333333, 5333334, "1.875"}, {1, 15, 4, 2666666, 2666667, "3.750"},
      {2, 15, 2, 1333333, 1333334, "7.500"}, {3, 15, 1, 666666, 666667, "15.000"},
      {4, 30, 1, 333333, 333334, "30.000"},  {5, 60, 1, 166666, 166667, "60.000"},
      {6, 120, 1, 83333, 83334, "120.000"},  {7, 240, 1, 41666, 41667, "240.000"},
  };
  for (const auto& f : facts) {
    SCOPED_TRACE(f.rate);
    EXPECT_EQ(RateOfFraction(f.num, f.den), f.rate);
    EXPECT_EQ(RateOfFraction(f.num * 1001, f.den * 1001), f.rate);  // unreduced fractions too
    EXPECT_EQ(RateInterval(f.rate, false), f.interval);
    EXPECT_EQ(RateInterval(f.rate, true), f.intervalUp);
    EXPECT_EQ(FormatRate(RateFramesPerSecond(f.rate)), f.label);
    EXPECT_EQ(IidcRateMillihertz(uint32_t(f.rate)), f.num * 1000 / f.den);
    EXPECT_EQ(IidcRateNumberOf(IidcRateMillihertz(uint32_t(f.rate))), uint32_t(f.rate));
  }
  // Between the steps, and beyond them, there is no rate.
  for (const auto& [num, den] : {std::pair{25, 1}, {480, 1}, {15, 16}, {0, 1}, {29, 1}})
    EXPECT_EQ(RateOfFraction(num, den), -1) << num << "/" << den;
  EXPECT_EQ(IidcRateNumberOf(25000), 0u);
}

TEST(IidcCodings, EveryKindHasItsCodingAndBack) {
  const struct {
    tarvik::InputKind kind;
    int32_t coding;
  } facts[] = {{tarvik::kY800, 0}, {tarvik::kY411, 1},  {tarvik::kY422, 2},
               {tarvik::kY444, 3}, {tarvik::kRGB24, 4}, {tarvik::kY160, 5}};
  for (const auto& f : facts) {
    EXPECT_EQ(ColorCodingOf(f.kind), f.coding) << f.kind;
    EXPECT_EQ(KindOfColorCoding(f.coding), f.kind) << f.coding;
    EXPECT_EQ(PixelKindOfColorCoding(f.coding), tarvik::FindPixelKind(f.kind)) << f.coding;
  }
  EXPECT_EQ(ColorCodingOf(tarvik::kInputNone), -1);
  EXPECT_EQ(ColorCodingOf(6), -1);
  EXPECT_EQ(KindOfColorCoding(6), tarvik::kInputNone);
  EXPECT_EQ(KindOfColorCoding(-1), tarvik::kInputNone);
  EXPECT_EQ(PixelKindOfColorCoding(9), nullptr);
}

TEST(Format7Packets, FrameCostOnTheBus) {
  const PacketBounds bounds{8, 4096};
  // 640x480 Y800: 307200 bytes; at 4096 per packet 75 cycles of 125 us.
  EXPECT_EQ(PacketsPerFrame(307200, 4096), 75);
  EXPECT_EQ(PacketsPerFrame(307201, 4096), 76);
  EXPECT_EQ(PacketsPerFrame(307200, 0), 0);
  EXPECT_EQ(Format7FrameInterval(307200, 4096), 75 * 1250);
  EXPECT_EQ(Format7BitRate(307200, 4096), uint32_t(307200LL * 8 * 8000 / 75));
  EXPECT_EQ(Format7BitRate(307200, 0), 0u);
  // The largest packet: the bus's, or a small frame raised to the unit.
  EXPECT_EQ(MaxBytesPerPacket(bounds, 307200), 4096);
  EXPECT_EQ(MaxBytesPerPacket(bounds, 100), 104);
  EXPECT_EQ(MaxBytesPerPacket(bounds, 0), 8);
  EXPECT_TRUE(PacketSizeFits(bounds, 307200, 4096));
  EXPECT_TRUE(PacketSizeFits(bounds, 307200, 8));
  EXPECT_FALSE(PacketSizeFits(bounds, 307200, 4100));  // beyond the bus
  EXPECT_FALSE(PacketSizeFits(bounds, 307200, 12));    // off the unit
  EXPECT_FALSE(PacketSizeFits(bounds, 100, 112));      // beyond the frame's largest
  // The smallest packet whose frame fits an interval: 30 frames/s is 266 cycles.
  EXPECT_EQ(BytesPerPacketFor(bounds, 307200, 333333), 1160);  // ceil(307200/266) on 8s
  EXPECT_EQ(BytesPerPacketFor(bounds, 307200, 1), 4096);       // as fast as the bus goes
  EXPECT_EQ(BytesPerPacketFor(bounds, 16, 100000000), 8);      // never below the unit
}

}  // namespace
