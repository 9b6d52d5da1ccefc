#include "plan.h"

#include <algorithm>

#include "options.h"

namespace viewer {

int32_t KindOfFormatName(const std::string& name) {
  int32_t kind = tarvik::kInputNone;
  return tarvik::ParseKind(name, &kind) ? kind : tarvik::kInputNone;
}

GraphPlan PlanFor(int32_t kind, const std::string& name) {
  GraphPlan plan;
  if (kind < tarvik::kY411 || kind > tarvik::kRGB24) {
    plan.problem = "the YUV codec does not convert " + (name.empty() ? "this" : name) + " frames";
    return plan;
  }
  plan.shown = true;
  plan.codec = kind != tarvik::kRGB24;  // the renderer takes RGB24 as it comes
  return plan;
}

bool BayerApplies(int32_t kind) { return kind == tarvik::kY800 || kind == tarvik::kY160; }

tarvik::Settings CodecSettingsFor(const tarvik::Settings& current, int32_t kind,
                                  const BayerChoice& choice) {
  tarvik::Settings s = current;
  s.bConvert = BayerApplies(kind) && choice.on ? 1 : 0;
  s.nPattern = choice.pattern;
  s.nAlgorithm = choice.kernel;
  s.bOnePush = 0;
  return s;
}

recording::Format RecordingFormatFor(int32_t kind, int32_t width, int32_t height,
                                     int64_t sampleBytes, int64_t avgTimePerFrame,
                                     const tarvik::Settings& codec) {
  recording::Format f;
  f.kind = kind;
  f.width = width;
  f.height = height;
  f.rowStride = tarvik::SourceRowStride(kind, width);
  f.frameBytes = sampleBytes > 0
                     ? sampleBytes
                     : std::max(tarvik::InputSize(kind, width, height),
                                recording::MinimumFrameBytes(kind, width, height, f.rowStride));
  f.dataBits = kind == tarvik::kY160 ? codec.nDataBits : 8;
  if (BayerApplies(kind) && codec.bConvert) {
    f.bayer = recording::Bayer{
        codec.nPattern, codec.nAlgorithm, {codec.nRGain, codec.nGGain, codec.nBGain}};
  }
  f.frameRate = avgTimePerFrame > 0 ? 1e7 / double(avgTimePerFrame) : 30;
  return f;
}

}  // namespace viewer
