// The built-in sample frame: a synthetic scene mosaiced into an 8-bit Bayer plane.
#pragma once

#include <cstddef>
#include <cstdint>

#include "converter.h"

namespace tarvik {

constexpr int32_t kSampleWidth = 320;
constexpr int32_t kSampleHeight = 240;
constexpr int32_t kSamplePattern = kRG_GB;  // even rows red-green, odd rows green-blue

// The sample as a P5 PGM file, embedded at build time from samples/bayer_rggb_320x240.pgm.
extern const unsigned char kSamplePgm[];
extern const size_t kSamplePgmBytes;

}  // namespace tarvik
