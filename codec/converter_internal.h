// The core's own steps behind ConvertFrame, for the core and its unit tests.
#pragma once

#include <cstdint>

#include "converter.h"
#include "white_balance.h"

namespace tarvik {

// What one frame is converted with: the settings copied under the lock, and their version.
struct FrameSettings : Settings {
  uint32_t nVersion = 0;
};

class ConverterInternals {
 public:
  static FrameSettings Snapshot(const ConverterState& state);

  // Row bands a frame of the state's size is split into at its thread count.
  static int32_t Bands(const ConverterState& state);
  // Frames of at least minPixels pixels go into bands of at least bandPixels (tests split
  // small frames into many bands).
  static void SetBandSizes(ConverterState& state, int64_t minPixels, int64_t bandPixels);

  // Measures the frame just demosaiced with these factors (the byte sums of its pixels) and
  // steps red and blue; writes the gains back under the lock unless the settings changed since
  // fs, and tells the sink after the lock is released when the request ends.
  static void OnePushStep(ConverterState& state, const FrameSettings& fs, GainFactors& factors,
                          const ColourSums& sums);

  // Tells the sink that the request ended with these gains, naming the registered window.
  static void PostOnePushNotices(ConverterState& state, int32_t red, int32_t green, int32_t blue);

  static uint8_t* Scratch(ConverterState& state) { return state.pScratch.get(); }
  static size_t ScratchBytes(const ConverterState& state) { return state.nScratchBytes; }
  static uint32_t SetTick(const ConverterState& state);
};

}  // namespace tarvik
