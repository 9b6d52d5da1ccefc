// What the viewer decides about a format: how it is shown (which filters the graph needs), the
// codec's settings for it, and the sidecar of a recording of it.
#pragma once

#include <cstdint>
#include <string>

#include "converter.h"
#include "recording.h"

namespace viewer {

// The kind of a format the lists name ("Y800"); kInputNone for one the codec does not know.
tarvik::InputKind KindOfFormatName(const std::string& name);

// camera -> tap -> [codec -> tap] -> renderer. The first tap sees the camera's frames (the
// recording's), the last one the frames shown (the snapshot's); without the codec they are one.
struct GraphPlan {
  bool shown = false;   // false: the codec does not take this format
  bool codec = false;   // our codec between the camera and the renderer
  std::string problem;  // why it cannot be shown
};
// kind: tarvik::InputKind of the format (kInputNone for one the codec does not know), name as
// the lists show it.
GraphPlan PlanFor(tarvik::InputKind kind, const std::string& name);

// The Bayer conversion the quick controls ask for: on with a pattern, or off.
struct BayerChoice {
  bool on = false;
  int32_t pattern = tarvik::kGB_RG;
  int32_t kernel = tarvik::kKernel3x3;
  int32_t gains[3] = {100, 100, 100};  // white balance, red green blue in hundredths
};
// The quick controls apply to the mosaic kinds only (tarvik::IsMosaic).

// The codec's settings with the choice applied: Bayer conversion for the mosaic kinds, the
// pattern, kernel and gains kept for any kind; data bits and the notice target as they were.
tarvik::Settings CodecSettingsFor(const tarvik::Settings& current, tarvik::InputKind kind,
                                  const BayerChoice& choice);

// The gains of codec settings into the choice (after a one push or the codec's page).
void TakeGains(const tarvik::Settings& codec, BayerChoice* choice);

// The frame rate a recording names for a frame interval (100 ns): the IIDC rate
// (1.875 * 2^n frames/s) it stands for when it is one rounded to 100 ns, else 1e7 / interval.
double RateOfInterval(int64_t avgTimePerFrame);

// The sidecar's format for frames of this connection: rows as the converter reads them,
// frames of sampleBytes (at least every row whole), the codec's settings (data bits, Bayer)
// as they are, the rate of avgTimePerFrame (30 when the camera tells none).
recording::Format RecordingFormatFor(tarvik::InputKind kind, int32_t width, int32_t height,
                                     int64_t sampleBytes, int64_t avgTimePerFrame,
                                     const tarvik::Settings& codec);

}  // namespace viewer
