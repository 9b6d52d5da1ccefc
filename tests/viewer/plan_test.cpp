// Which filters each kind needs, the codec's settings from the quick controls, and the sidecar
// of a recording of each kind.
#include <gtest/gtest.h>

#include "plan.h"

namespace {

TEST(ViewerPlan, EveryKindButRgb24GoesThroughTheCodec) {
  // A kind is shown exactly when its plan has no problem text, so a caller can rely on either.
  // Kinds that cannot be shown do not ask for the codec.
  const struct {
    tarvik::InputKind kind;
    bool shown, codec;
  } cases[] = {{tarvik::kY411, true, true},        {tarvik::kY422, true, true},
               {tarvik::kY444, true, true},        {tarvik::kY800, true, true},
               {tarvik::kY160, true, true},        {tarvik::kRGB24, true, false},
               {tarvik::kInputNone, false, false}, {tarvik::InputKind(6), false, false}};
  for (const auto& c : cases) {
    const viewer::GraphPlan plan = viewer::PlanFor(c.kind, "X");
    EXPECT_EQ(plan.shown, c.shown) << c.kind;
    EXPECT_EQ(plan.codec, c.codec) << c.kind;
    EXPECT_EQ(plan.problem.empty(), c.shown) << c.kind;
  }
  // The second argument is the format's name as the user knows it, and it goes into the message.
  // The kind alone could not tell Y120 from another format without one.
  EXPECT_EQ(viewer::PlanFor(tarvik::kInputNone, "Y120").problem,
            "the YUV codec does not convert Y120 frames");
}

TEST(ViewerPlan, BayerControlsTurnConversionOnForMosaicKindsOnly) {
  tarvik::Settings current;
  // These values differ from the ones in the choice, so the checks below can tell what is kept
  // (data bits and notify tag), what is replaced (the gains) and what is cleared (the one-push
  // flag).
  current.nDataBits = 12;
  current.nRGain = 130;
  current.bOnePush = 1;
  current.nNotifyTag = 7;
  const viewer::BayerChoice choice{true, tarvik::kGR_BG, tarvik::kKernel5x5, {125, 100, 90}};
  // The pattern, kernel and gains are passed on for every kind. Just bConvert depends on the kind,
  // so the choice is not lost while a format without a mosaic is shown.
  for (tarvik::InputKind kind : {tarvik::kY800, tarvik::kY160, tarvik::kY422, tarvik::kRGB24}) {
    const tarvik::Settings s = viewer::CodecSettingsFor(current, kind, choice);
    EXPECT_EQ(s.bConvert, tarvik::IsMosaic(kind) ? 1 : 0) << kind;
    EXPECT_EQ(s.nPattern, tarvik::kGR_BG);
    EXPECT_EQ(s.nAlgorithm, tarvik::kKernel5x5);
    EXPECT_EQ(s.bOnePush, 0) << "a control change must not start a white balance";
    EXPECT_EQ(s.nDataBits, 12);
    EXPECT_EQ(s.nRGain, 125) << "the white balance chosen";
    EXPECT_EQ(s.nBGain, 90);
    EXPECT_EQ(s.nNotifyTag, 7);
  }
  // With the control off, even a mosaic kind is not converted.
  EXPECT_EQ(viewer::CodecSettingsFor(current, tarvik::kY800, {false, 1, 1}).bConvert, 0);
  EXPECT_TRUE(tarvik::IsMosaic(tarvik::kY800));
  EXPECT_TRUE(tarvik::IsMosaic(tarvik::kY160));
  EXPECT_FALSE(tarvik::IsMosaic(tarvik::kY444));
}

// 333333 x 100 ns was written as 30.00003000003 frames/s.
TEST(ViewerPlan, RecordingsNameTheIidcRateOfTheirInterval) {
  // An interval in 100 ns units is a rounded number, so a rate close to an IIDC one is replaced by
  // it: 1e7 / 333333 is 30.00003 and becomes 30. 333000 gives 30.03, which is too far off and
  // stays as computed. An interval of 0 gives 0, not a division by zero.
  const struct {
    int64_t interval;
    double rate;
  } cases[] = {{333333, 30}, {333334, 30}, {666666, 15}, {666667, 15}, {5333333, 1.875},
               {41666, 240}, {41667, 240}, {83333, 120}, {400000, 25}, {333000, 1e7 / 333000.0},
               {0, 0}};
  // The comparison is exact on purpose, since a rate that is merely near would be written with its
  // stray digits.
  for (const auto& c : cases) EXPECT_EQ(viewer::RateOfInterval(c.interval), c.rate) << c.interval;
  tarvik::Settings codec;
  EXPECT_EQ(viewer::RecordingFormatFor(tarvik::kY800, 640, 480, 0, 333333, codec).frameRate, 30.0);
}

// The white balance of the session reaches the codec with the pattern and kernel.
TEST(ViewerPlan, TheSessionsGainsGoToTheCodec) {
  // Gains are in the order red, green, blue, in hundredths.
  viewer::BayerChoice choice{true, tarvik::kRG_GB, tarvik::kKernel5x5, {131, 100, 77}};
  tarvik::Settings current;
  const tarvik::Settings s = viewer::CodecSettingsFor(current, tarvik::kY800, choice);
  EXPECT_EQ(s.nRGain, 131);
  EXPECT_EQ(s.nGGain, 100);
  EXPECT_EQ(s.nBGain, 77);
  tarvik::Settings after;
  after.nRGain = 140;
  after.nGGain = 101;
  after.nBGain = 70;
  // The way back: the gains the codec now holds are copied into the choice. Without this step the
  // next CodecSettingsFor would put the old ones over them.
  viewer::TakeGains(after, &choice);
  EXPECT_EQ(choice.gains[0], 140);
  EXPECT_EQ(choice.gains[1], 101);
  EXPECT_EQ(choice.gains[2], 70);
}

TEST(ViewerPlan, RecordingFormatsAreOnesTheRecordingTakes) {
  tarvik::Settings codec;
  // 12 bits apply to Y160 alone. The 8-bit kinds must be recorded with 8, whatever the codec's
  // setting says.
  codec.nDataBits = 12;
  codec.bConvert = 1;
  codec.nPattern = tarvik::kBG_GR;
  codec.nAlgorithm = tarvik::kKernel5x5;
  codec.nRGain = 128;
  codec.nGGain = 100;
  codec.nBGain = 80;
  const struct {
    tarvik::InputKind kind;
    // The odd widths at the end check that the row stride is still one the recording accepts when
    // the pixels do not fill their groups evenly.
    int32_t width, height;
  } cases[] = {{tarvik::kY411, 640, 480}, {tarvik::kY422, 640, 480}, {tarvik::kY444, 160, 120},
               {tarvik::kY800, 640, 480}, {tarvik::kY160, 640, 480}, {tarvik::kRGB24, 640, 480},
               {tarvik::kY422, 21, 5},    {tarvik::kY444, 7, 3},     {tarvik::kRGB24, 5, 5}};
  for (const auto& c : cases) {
    // The smallest sample that holds every row.
    const int64_t sample = tarvik::SourceRowStride(c.kind, c.width) * c.height;
    const recording::Format f =
        viewer::RecordingFormatFor(c.kind, c.width, c.height, sample, 333333, codec);
    EXPECT_EQ(recording::FormatProblem(f), "") << c.kind << " " << c.width;
    EXPECT_EQ(f.rowStride, tarvik::SourceRowStride(c.kind, c.width));
    EXPECT_EQ(f.frameBytes, sample);
    EXPECT_EQ(f.dataBits, c.kind == tarvik::kY160 ? 12 : 8);
    // The mosaic is recorded for the kinds that have one, even though bConvert is set for all of
    // them here.
    EXPECT_EQ(bool(f.bayer), tarvik::IsMosaic(c.kind)) << c.kind;
    EXPECT_NEAR(f.frameRate, 30.0, 1e-3);
    // A camera that tells no sample size: every row whole.
    const recording::Format unsized =
        viewer::RecordingFormatFor(c.kind, c.width, c.height, 0, 0, codec);
    // With a size of 0 the frame's bytes have to come from the stride and the height. An interval
    // of 0 is recorded as 30 frames/s, where RateOfInterval alone gives 0.
    EXPECT_EQ(recording::FormatProblem(unsized), "") << c.kind << " " << c.width;
    EXPECT_EQ(unsized.frameRate, 30);
  }
  const recording::Format y800 =
      viewer::RecordingFormatFor(tarvik::kY800, 640, 480, 640 * 480, 666666, codec);
  ASSERT_TRUE(y800.bayer);
  EXPECT_EQ(y800.bayer->pattern, tarvik::kBG_GR);
  EXPECT_EQ(y800.bayer->kernel, tarvik::kKernel5x5);
  EXPECT_EQ(y800.bayer->gains[0], 128);
  EXPECT_EQ(y800.bayer->gains[2], 80);
  EXPECT_NEAR(y800.frameRate, 15.0, 1e-3);
  codec.bConvert = 0;
  // With conversion off the recording names no mosaic, even for Y800.
  EXPECT_FALSE(viewer::RecordingFormatFor(tarvik::kY800, 640, 480, 0, 0, codec).bayer);
  // A sample too small for its rows cannot be recorded, and the reason says so.
  const recording::Format small =
      viewer::RecordingFormatFor(tarvik::kY422, 640, 480, 1000, 333333, codec);
  // Y422 takes 2 bytes a pixel, so 640x480 needs 614400 bytes and 1000 cannot do.
  EXPECT_NE(recording::FormatProblem(small).find("frames of 1000 bytes cannot hold"),
            std::string::npos);
}

}  // namespace
