/*
 * Turns a pixel kind into decisions: whether the graph can show it and needs the codec, which
 * settings the codec gets, and what a recording's format says. The Bayer choice goes into the
 * settings through CodecSettingsFor, and gains come back through TakeGains.
 */
#include "plan.h"

#include <cmath>

#include "pixel_kinds.h"

namespace viewer {

tarvik::InputKind KindOfFormatName(const std::string& name) {
  const tarvik::PixelKind* kind = tarvik::PixelKindNamed(name.c_str());
  return kind ? kind->kind : tarvik::kInputNone;
}

GraphPlan PlanFor(tarvik::InputKind kind, const std::string& name) {
  GraphPlan plan;
  if (!tarvik::FindPixelKind(kind)) {
    plan.problem = "the YUV codec does not convert " + (name.empty() ? "this" : name) + " frames";
    return plan;
  }
  plan.shown = true;
  plan.codec = kind != tarvik::kRGB24;  // the renderer takes RGB24 as it comes
  return plan;
}

tarvik::Settings CodecSettingsFor(const tarvik::Settings& current, tarvik::InputKind kind,
                                  const BayerChoice& choice) {
  tarvik::Settings s = current;
  // Off for kinds without a mosaic even when the choice is on; the choice itself is not changed.
  s.bConvert = tarvik::IsMosaic(kind) && choice.on ? 1 : 0;
  s.nPattern = choice.pattern;
  s.nAlgorithm = choice.kernel;
  s.nRGain = choice.gains[0];
  s.nGGain = choice.gains[1];
  s.nBGain = choice.gains[2];
  // Cleared whatever the current settings hold, so applying a choice carries no one push along.
  s.bOnePush = 0;
  return s;
}

void TakeGains(const tarvik::Settings& codec, BayerChoice* choice) {
  choice->gains[0] = codec.nRGain;
  choice->gains[1] = codec.nGGain;
  choice->gains[2] = codec.nBGain;
}

double RateOfInterval(int64_t interval) {
  if (interval <= 0) return 0;
  const double rate = 1e7 / double(interval);
  // Tries 1.875 up to 240 frames/s. For 30, 1e7 / 30 is 333333.3, so both 333333 and 333334 return
  // exactly 30; 400000 matches none and returns 25.
  for (int n = 0; n < 8; ++n) {
    const double iidc = 1.875 * double(1 << n);
    // Programs truncate or round 1e7 / rate to whole 100 ns.
    if (std::llround(std::floor(1e7 / iidc)) == interval ||
        std::llround(std::ceil(1e7 / iidc)) == interval)
      return iidc;
  }
  return rate;
}

recording::Format RecordingFormatFor(tarvik::InputKind kind, int32_t width, int32_t height,
                                     int64_t sampleBytes, int64_t avgTimePerFrame,
                                     const tarvik::Settings& codec) {
  recording::Format f;
  f.kind = kind;
  f.width = width;
  f.height = height;
  f.rowStride = tarvik::SourceRowStride(kind, width);
  // The size the connection reports wins; the computed one stands in when it is 0 or less.
  f.frameBytes = sampleBytes > 0 ? sampleBytes : tarvik::FrameBufferBytes(kind, width, height);
  f.dataBits = kind == tarvik::kY160 ? codec.nDataBits : 8;
  // Without conversion the format's bayer member stays as constructed.
  if (tarvik::IsMosaic(kind) && codec.bConvert) {
    f.bayer = recording::Bayer{
        codec.nPattern, codec.nAlgorithm, {codec.nRGain, codec.nGGain, codec.nBGain}};
  }
  f.frameRate = avgTimePerFrame > 0 ? RateOfInterval(avgTimePerFrame) : 30;
  return f;
}

}  // namespace viewer
